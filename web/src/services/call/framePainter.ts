// Draws the latest JPEG of one picture source on every canvas attached to it. At most one frame is
// decoded at a time; frames that arrive meanwhile replace one another, so only the newest is drawn.
import type { CanvasSource } from './callLegTypes'

export interface FramePainter extends CanvasSource {
  paint(jpeg: Blob): void
}

export type BitmapDecoder = (jpeg: Blob) => Promise<ImageBitmap>

export function createFramePainter(decode: BitmapDecoder = (jpeg) => createImageBitmap(jpeg)): FramePainter {
  const canvases = new Set<HTMLCanvasElement>()
  let pending: Blob | null = null
  let drawing = false

  function draw(bitmap: ImageBitmap): void {
    for (const canvas of canvases) {
      if (canvas.width !== bitmap.width || canvas.height !== bitmap.height) {
        canvas.width = bitmap.width
        canvas.height = bitmap.height
      }
      canvas.getContext('2d')?.drawImage(bitmap, 0, 0)
    }
    bitmap.close()
  }

  async function loop(): Promise<void> {
    drawing = true
    try {
      while (pending) {
        const frame = pending
        pending = null
        let bitmap: ImageBitmap
        try {
          bitmap = await decode(frame)
        } catch {
          // A broken picture is skipped; the next one may be whole.
          continue
        }
        draw(bitmap)
      }
    } finally {
      drawing = false
    }
  }

  return {
    paintsCanvas: true,
    attach: (canvas) => void canvases.add(canvas),
    detach: (canvas) => void canvases.delete(canvas),
    paint(jpeg) {
      pending = jpeg
      if (!drawing) void loop()
    },
  }
}
