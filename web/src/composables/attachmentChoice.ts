// Which of several chosen or dropped files become pending, and which are skipped.
export const MAX_PENDING_FILES = 10

const isVideo = (file: File) => file.type.startsWith('video/')

export interface AttachChoice {
  /** Files for the attachment sheet (never videos). */
  files: File[]
  /** A lone video goes to the video sheet instead. */
  video: File | null
  skipped: number
}

export function chooseAttachments(all: readonly File[]): AttachChoice {
  if (all.length === 0) return { files: [], video: null, skipped: 0 }
  const others = all.filter((f) => !isVideo(f))
  if (others.length === 0) return { files: [], video: all[0], skipped: all.length - 1 }
  const files = others.slice(0, MAX_PENDING_FILES)
  return { files, video: null, skipped: all.length - files.length }
}

/** The first file over the limit, if any: one such file stops the whole send. */
export function oversized(files: readonly File[], limit: number): File | null {
  return files.find((f) => f.size > limit) ?? null
}
