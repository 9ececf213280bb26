// One frame of a video as a JPEG data URL, for the message's thumbnail.
import { fitWithin } from './imageCanvas'

const LIMIT_MS = 10000

function nextFrame(video: HTMLVideoElement): Promise<void> {
  const withCallback = video as HTMLVideoElement & { requestVideoFrameCallback?: (cb: () => void) => number }
  if (typeof withCallback.requestVideoFrameCallback === 'function') {
    return new Promise((resolve) => withCallback.requestVideoFrameCallback!(() => resolve()))
  }
  return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 50)))
}

function capture(video: HTMLVideoElement): string {
  const size = video.videoWidth && video.videoHeight ? fitWithin(video.videoWidth, video.videoHeight, 960, 960) : { width: 320, height: 240 }
  const canvas = document.createElement('canvas')
  canvas.width = size.width
  canvas.height = size.height
  const context = canvas.getContext('2d')
  if (!context) throw new Error('could not get canvas context')
  context.drawImage(video, 0, 0, size.width, size.height)
  return canvas.toDataURL('image/jpeg', 0.7)
}

/** The time a capture seeks to: `time`, or half the video when it is shorter. */
export function posterTime(time: number, duration: number): number {
  return Number.isFinite(duration) && duration < time ? duration / 2 : time
}

export function grabPosterFrame(file: Blob, time = 0): Promise<string> {
  const url = URL.createObjectURL(file)
  const video = document.createElement('video')
  video.muted = true
  video.playsInline = true
  video.preload = 'auto'
  let timer: ReturnType<typeof setTimeout> | undefined
  const grabbed = new Promise<string>((resolve, reject) => {
    timer = setTimeout(() => reject(new Error('timed out reading video')), LIMIT_MS)
    const grab = () => nextFrame(video).then(() => resolve(capture(video)), reject)
    video.onerror = () => reject(new Error('failed to load video'))
    if (time <= 0) {
      video.onloadeddata = () => void grab()
    } else {
      video.onloadedmetadata = () => {
        video.onseeked = () => void grab()
        video.currentTime = posterTime(time, video.duration)
      }
    }
  })
  video.src = url
  return grabbed.finally(() => {
    clearTimeout(timer)
    video.removeAttribute('src')
    URL.revokeObjectURL(url)
  })
}
