// Uploads and media preparation, for the stores that send files.
//
// A file send (the chat store):
//   - small files: `uploadFile(team, file, name, type, onProgress, signal)` answers the `UploadedFile`;
//   - large files: `createUploadSession` (or, for a remembered session, `getUploadSession` for its
//     `status` and `received_chunks`), then `uploadParts(team, id, file, {chunkSize, totalChunks,
//     skip: received_chunks, onProgress, signal})`, then `completeUploadSession`; on a failure that is
//     not a network failure, `abortUploadSession`;
//   - `progressEaser` smooths the progress shown meanwhile; `uploadThumbnail` sends a thumbnail.
// Every upload fails with "Upload cancelled" when the caller's signal aborted it (`isUploadCancelled`),
// with `NetworkError` when the connection failed and with `UploadHttpError` (`status`) otherwise.
export {
  uploadFile,
  uploadAvatar,
  uploadVoice,
  createUploadSession,
  getUploadSession,
  requestPartUrls,
  completeUploadSession,
  abortUploadSession,
  type UploadedFile,
  type UploadSession,
  type UploadSessionStatus,
} from './uploader'
export { uploadParts, type UploadPartsOptions } from './uploadParts'
export { xhrUpload, xhrProgress, type ProgressCallback } from './xhrUpload'
export { progressEaser, type ProgressEaser } from './progressEasing'
export { UploadHttpError, UPLOAD_CANCELLED, UPLOAD_ABORTED, isUploadCancelled } from './uploadErrors'
export { isPresignedExpired, presignedExpiry } from './presignedExpiry'
export { prepareImage, fitWithin, toImageSrc, dataUrlToBlob, uploadThumbnail, type PreparedImage } from './thumbnails'
export { pickImage, pickImages, pickDocument, isPickerCancel, type PickedDocument } from './mediaPicker'
export { mimeTypeForName } from './mimeTypes'
export { videoPreset, compressVideo, type CompressedVideo } from './videoCompressor'
export { placeholderFromImage, placeholderFromUrl, placeholderDataUrl, isLightPlaceholder } from './placeholderHash'
export { grabPosterFrame } from './posterFrame'
