// The service's limits and features as the client uses them, with the defaults that hold until
// (and wherever) the service says otherwise.

export interface ChatFeatures {
  translation: boolean
  transcription: boolean
  calls: boolean
}

export interface ChatConfig {
  maxUploadSizeBytes: number
  maxVideoSizeBytes: number
  maxVideoDurationSeconds: number
  uploadChunkSize: number
  deleteWindowSecs: number
  features: ChatFeatures
}

export function defaultChatConfig(): ChatConfig {
  return {
    maxUploadSizeBytes: 26214400,
    maxVideoSizeBytes: 26214400,
    maxVideoDurationSeconds: 30,
    uploadChunkSize: 5242880,
    deleteWindowSecs: 300,
    features: { translation: false, transcription: false, calls: false },
  }
}

const positive = (v: unknown, fallback: number) => (typeof v === 'number' && Number.isFinite(v) && v > 0 ? v : fallback)

/**
 * A field the answer lacks, or that is not a positive number, keeps its current value: a missing
 * size limit must not turn into "no limit".
 */
export function configFromAnswer(answer: unknown, current: ChatConfig): ChatConfig {
  const a = (answer && typeof answer === 'object' ? answer : {}) as Record<string, unknown>
  const f = (a.features && typeof a.features === 'object' ? a.features : {}) as Record<string, unknown>
  return {
    maxUploadSizeBytes: positive(a.max_upload_size_bytes, current.maxUploadSizeBytes),
    maxVideoSizeBytes: positive(a.max_video_size_bytes, current.maxVideoSizeBytes),
    maxVideoDurationSeconds: positive(a.max_video_duration_seconds, current.maxVideoDurationSeconds),
    uploadChunkSize: positive(a.upload_chunk_size, current.uploadChunkSize),
    deleteWindowSecs: positive(a.message_delete_window_secs, 300),
    features: { translation: f.translation === true, transcription: f.transcription === true, calls: f.calls === true },
  }
}

export function canStillDelete(createdAt: unknown, deleteWindowSecs: number, now: number): boolean {
  const at = typeof createdAt === 'string' ? Date.parse(createdAt) : NaN
  return Number.isFinite(at) && (now - at) / 1000 <= deleteWindowSecs
}
