// Re-encoding a video smaller in the web view: its frames drawn on a canvas, recorded at a lower rate.

export type VideoPresetName = 'low' | 'medium' | 'high'

const PRESETS: Record<VideoPresetName, { side: number; bitrate: number }> = {
  low: { side: 480, bitrate: 1000000 },
  medium: { side: 720, bitrate: 2500000 },
  high: { side: 1080, bitrate: 5000000 },
}

const RECORDER_TYPES = ['video/mp4;codecs=avc1.42E01E', 'video/webm;codecs=vp9', 'video/webm;codecs=vp8', 'video/webm']
const METADATA_LIMIT_MS = 5000
/** Frames are drawn on a timer: animation frames stop while the window is hidden in the tray. */
const DRAW_INTERVAL_MS = 33

export function videoPreset(width: number, height: number, preset: string): { width: number; height: number; bitrate: number } {
  const chosen = PRESETS[preset as VideoPresetName] ?? PRESETS.high
  const longest = Math.max(width, height)
  const scale = longest > 0 ? Math.min(1, chosen.side / longest) : 1
  const even = (value: number) => Math.round(value * scale) & ~1
  return { width: even(width), height: even(height), bitrate: chosen.bitrate }
}

/** Re-encoding runs in real time; past twice the length plus this, the original is sent instead. */
export function compressionLimitMs(durationSeconds: number): number {
  const seconds = Number.isFinite(durationSeconds) && durationSeconds > 0 ? durationSeconds : 60
  return seconds * 2000 + 10000
}

export interface CompressedVideo {
  file: Blob
  width: number
  height: number
  duration: number
  size: number
  mimeType: string
}

function loadVideo(url: string): Promise<HTMLVideoElement> {
  return new Promise((resolve, reject) => {
    const video = document.createElement('video')
    video.muted = true
    video.playsInline = true
    video.preload = 'metadata'
    video.onloadedmetadata = () => resolve(video)
    video.onerror = () => reject(new Error('failed to load video'))
    video.src = url
  })
}

/** Width, height and duration of a video file; zeros when they cannot be read in time. */
export async function readVideoMetadata(file: Blob): Promise<{ width: number; height: number; duration: number }> {
  const url = URL.createObjectURL(file)
  try {
    const video = await Promise.race([
      loadVideo(url),
      new Promise<null>((resolve) => setTimeout(() => resolve(null), METADATA_LIMIT_MS)),
    ])
    if (!video) return { width: 0, height: 0, duration: 0 }
    const duration = Number.isFinite(video.duration) ? video.duration : 0
    return { width: video.videoWidth, height: video.videoHeight, duration }
  } catch {
    return { width: 0, height: 0, duration: 0 }
  } finally {
    URL.revokeObjectURL(url)
  }
}

function recorderType(): string | undefined {
  return RECORDER_TYPES.find((type) => MediaRecorder.isTypeSupported?.(type))
}

export async function compressVideo(
  file: Blob,
  preset: string = 'medium',
  onProgress?: (percent: number) => void,
): Promise<CompressedVideo> {
  if (typeof MediaRecorder === 'undefined') throw new Error('MediaRecorder not supported in this browser')
  const url = URL.createObjectURL(file)
  let audioContext: AudioContext | null = null
  let drawTimer: ReturnType<typeof setInterval> | undefined
  let limitTimer: ReturnType<typeof setTimeout> | undefined
  let video: HTMLVideoElement | null = null
  try {
    video = await loadVideo(url)
    const target = videoPreset(video.videoWidth, video.videoHeight, preset)
    const canvas = document.createElement('canvas')
    canvas.width = target.width
    canvas.height = target.height
    const context = canvas.getContext('2d')
    if (!context) throw new Error('could not get canvas context')
    const stream = canvas.captureStream()
    const tracks: MediaStreamTrack[] = [...stream.getVideoTracks()]
    let audioTrack: MediaStreamTrack | null = null
    try {
      audioContext = new AudioContext()
      const source = audioContext.createMediaElementSource(video)
      const destination = audioContext.createMediaStreamDestination()
      // Into the recording only, never to the speakers.
      source.connect(destination)
      audioTrack = destination.stream.getAudioTracks()[0] ?? null
      if (audioTrack) {
        video.muted = false
        tracks.push(audioTrack)
      }
    } catch {
      audioTrack = null
    }
    const chosenType = recorderType()
    const recorder = new MediaRecorder(new MediaStream(tracks), {
      ...(chosenType ? { mimeType: chosenType } : {}),
      videoBitsPerSecond: target.bitrate,
    })
    const chunks: Blob[] = []
    const element = video
    const recorded = new Promise<Blob | 'timeout'>((resolve, reject) => {
      recorder.ondataavailable = (event) => {
        if (event.data && event.data.size > 0) chunks.push(event.data)
      }
      recorder.onstop = () => resolve(new Blob(chunks, { type: recorder.mimeType || chosenType || 'video/webm' }))
      recorder.onerror = (event) => {
        const error = (event as Event & { error?: Error }).error
        reject(error ?? new Error(`MediaRecorder error: ${event.type}`))
      }
      limitTimer = setTimeout(() => resolve('timeout'), compressionLimitMs(element.duration))
    })
    try {
      await video.play()
    } catch {
      if (!audioTrack) throw new Error('failed to load video')
      tracks.splice(tracks.indexOf(audioTrack), 1)
      recorder.stream.removeTrack(audioTrack)
      video.muted = true
      await video.play()
    }
    recorder.start(100)
    drawTimer = setInterval(() => {
      if (element.readyState >= 2) context.drawImage(element, 0, 0, canvas.width, canvas.height)
    }, DRAW_INTERVAL_MS)
    video.ontimeupdate = () => {
      if (element.duration > 0) onProgress?.(Math.min(50, Math.round((element.currentTime / element.duration) * 50)))
    }
    video.onended = () => {
      if (recorder.state !== 'inactive') recorder.stop()
    }
    const result = await recorded
    if (result === 'timeout') {
      if (recorder.state !== 'inactive') recorder.stop()
      const meta = await readVideoMetadata(file)
      return { file, ...meta, size: file.size, mimeType: file.type || 'video/webm' }
    }
    const meta = await readVideoMetadata(result)
    return { file: result, ...meta, size: result.size, mimeType: result.type || file.type || 'video/webm' }
  } finally {
    clearInterval(drawTimer)
    clearTimeout(limitTimer)
    if (video) {
      video.pause()
      video.removeAttribute('src')
    }
    await audioContext?.close().catch(() => undefined)
    URL.revokeObjectURL(url)
  }
}
