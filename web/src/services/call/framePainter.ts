// Draws the latest JPEG of one picture source on every canvas attached to it. A decode takes long
// against the frame interval (the picture travels through the engine's blob store), so two frames
// decode at once; a frame that comes while both are busy replaces the one waiting, and a bitmap older
// than the one drawn last is dropped, so the picture never steps back.
import type { CanvasSource } from './callLegTypes'

export interface FramePainter extends CanvasSource {
  paint(jpeg: Blob): void
}

export type BitmapDecoder = (jpeg: Blob) => Promise<ImageBitmap>

const DECODES_AT_ONCE = 2

export function createFramePainter(decode: BitmapDecoder = (jpeg) => createImageBitmap(jpeg)): FramePainter {
  const canvases = new Set<HTMLCanvasElement>()
  let waiting: Blob | null = null
  let decoding = 0
  let started = 0
  let drawn = 0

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

  async function decodeAndDraw(frame: Blob): Promise<void> {
    const order = ++started
    decoding++
    try {
      const bitmap = await decode(frame)
      if (order > drawn) {
        drawn = order
        draw(bitmap)
      } else {
        bitmap.close()
      }
    } catch {
      // A broken picture is skipped; the next one may be whole.
    } finally {
      decoding--
      const next = waiting
      waiting = null
      if (next) void decodeAndDraw(next)
    }
  }

  return {
    paintsCanvas: true,
    attach: (canvas) => void canvases.add(canvas),
    detach: (canvas) => void canvases.delete(canvas),
    paint(jpeg) {
      if (decoding < DECODES_AT_ONCE) void decodeAndDraw(jpeg)
      else waiting = jpeg
    },
  }
}
