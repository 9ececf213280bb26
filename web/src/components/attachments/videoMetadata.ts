// A chosen video's duration, read from its metadata before anything is sent.
export const METADATA_LIMIT_MS = 10_000

export type VideoDuration = { ok: true; seconds: number } | { ok: false; reason: 'timed out reading video' | 'failed to read video' }

/** The probe element and its object URL are released on every outcome. */
export function readVideoDuration(file: Blob, limitMs = METADATA_LIMIT_MS): Promise<VideoDuration> {
  const url = URL.createObjectURL(file)
  const video = document.createElement('video')
  video.preload = 'metadata'
  video.muted = true
  let timer: ReturnType<typeof setTimeout> | undefined
  const read = new Promise<VideoDuration>((resolve) => {
    timer = setTimeout(() => resolve({ ok: false, reason: 'timed out reading video' }), limitMs)
    video.onloadedmetadata = () =>
      resolve(Number.isFinite(video.duration) ? { ok: true, seconds: video.duration } : { ok: false, reason: 'failed to read video' })
    video.onerror = () => resolve({ ok: false, reason: 'failed to read video' })
  })
  video.src = url
  return read.finally(() => {
    clearTimeout(timer)
    video.onloadedmetadata = null
    video.onerror = null
    video.removeAttribute('src')
    video.load()
    URL.revokeObjectURL(url)
  })
}
