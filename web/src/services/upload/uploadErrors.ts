// What a failed upload looks like to callers: a status failure, or a cancel they can tell apart.

export const UPLOAD_CANCELLED = 'Upload cancelled'
export const UPLOAD_ABORTED = 'Upload aborted'
export const UPLOAD_WITHOUT_URL = 'Upload failed: the service answered without a file address'

/** An upload answered with a status outside 200..299. */
export class UploadHttpError extends Error {
  readonly status: number
  constructor(status: number, responseText?: string) {
    super(responseText ? responseText : `Upload failed: ${status}`)
    this.name = 'UploadHttpError'
    this.status = status
  }
}

export function uploadCancelled(cause?: unknown): Error {
  return cause === undefined ? new Error(UPLOAD_CANCELLED) : new Error(UPLOAD_CANCELLED, { cause })
}

export function isUploadCancelled(error: unknown): boolean {
  return error instanceof Error && error.message === UPLOAD_CANCELLED
}
