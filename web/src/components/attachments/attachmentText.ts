// The texts and choices of the attachment sheets, kept out of the components so they read as tables.
import { formatSize } from '@/utils/text/chatFormat'
import { isImageType, isVideoType } from '@/utils/text/fileKinds'

type Translate = (key: string, params: Record<string, unknown>, plural: number) => string

/** Only a file with bytes of an image or video type gets a preview (and an object URL). */
export function canPreviewFile(file: File): boolean {
  return file.size > 0 && (isImageType(file.type) || isVideoType(file.type))
}

/** Several files: a photo count when all are images, else a file count; one previewable file: its name. */
export function filesMetaLine(files: readonly File[], t: Translate): string {
  if (files.length > 1) {
    const key = files.every((f) => isImageType(f.type)) ? 'chat.photosSelected' : 'chat.albumFiles'
    return t(key, { count: files.length }, files.length)
  }
  return files.length === 1 && canPreviewFile(files[0]) ? files[0].name : ''
}

/** "m:ss" from a whole minute on, else "Ns"; nothing when the duration is unknown. */
export function durationText(seconds: number | null | undefined): string {
  if (seconds === null || seconds === undefined || !Number.isFinite(seconds) || seconds < 0) return ''
  const whole = Math.round(seconds)
  if (whole < 60) return `${whole}s`
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`
}

export function videoMetaLine(duration: number | null | undefined, size: number | null | undefined): string {
  return [durationText(duration), formatSize(size)].filter(Boolean).join(' · ')
}

/** The selected index stays on a listed file when files are removed. */
export function selectedAfterChange(selected: number, count: number): number {
  if (count === 0) return 0
  return Math.min(Math.max(0, selected), count - 1)
}
