import { describe, expect, it, vi } from 'vitest'
import { createFramePainter } from './framePainter'

// Decodes on demand: each decode waits until the test lets it finish (the oldest unfinished with
// next(), any one with finish(size)), or fails for a blob named "bad".
function controlledDecoder() {
  const started: Blob[] = []
  const bitmaps: Array<{ width: number; close: () => void }> = []
  const pending = new Map<Blob, () => void>()
  const settle = () => new Promise((r) => setTimeout(r, 0))
  const decode = vi.fn(
    (blob: Blob) =>
      new Promise<ImageBitmap>((resolve, reject) => {
        started.push(blob)
        pending.set(blob, () => {
          if (blob.type === 'bad') return reject(new Error('not a picture'))
          const bitmap = { width: blob.size, height: 10, close: vi.fn() }
          bitmaps.push(bitmap)
          resolve(bitmap as unknown as ImageBitmap)
        })
      }),
  )
  const finishBlob = async (blob: Blob | undefined) => {
    if (blob) pending.get(blob)?.(), pending.delete(blob)
    await settle()
  }
  return {
    decode,
    started,
    bitmaps,
    next: () => finishBlob([...pending.keys()][0]),
    finish: (size: number) => finishBlob([...pending.keys()].find((b) => b.size === size)),
  }
}

function canvas() {
  const drawn: number[] = []
  const element = document.createElement('canvas')
  element.getContext = (() => ({ drawImage: (bitmap: ImageBitmap) => drawn.push(bitmap.width) })) as never
  return { element, drawn }
}

const blob = (size: number, type = 'image/jpeg') => new Blob([new Uint8Array(size)], { type })

describe('framePainter', () => {
  it('decodes two frames at once, then only the newest that came meanwhile, on every canvas, sized to it', async () => {
    const d = controlledDecoder()
    const painter = createFramePainter(d.decode)
    const a = canvas()
    const b = canvas()
    painter.attach(a.element)
    painter.attach(b.element)
    painter.paint(blob(1))
    painter.paint(blob(2))
    // The second decode does not wait for the first.
    expect(d.started.map((x) => x.size)).toEqual([1, 2])
    painter.paint(blob(3))
    painter.paint(blob(4))
    await d.next()
    await d.next()
    await d.next()
    expect(d.started.map((x) => x.size)).toEqual([1, 2, 4])
    expect(a.drawn).toEqual([1, 2, 4])
    expect(b.drawn).toEqual([1, 2, 4])
    expect([a.element.width, a.element.height]).toEqual([4, 10])
  })

  it('drops a frame whose decode ends after a newer one was drawn, and frees its bitmap', async () => {
    const d = controlledDecoder()
    const painter = createFramePainter(d.decode)
    const a = canvas()
    painter.attach(a.element)
    painter.paint(blob(1))
    painter.paint(blob(2))
    await d.finish(2)
    await d.finish(1)
    expect(a.drawn).toEqual([2])
    expect(d.bitmaps.map((x) => [x.width, vi.mocked(x.close).mock.calls.length])).toEqual([
      [2, 1],
      [1, 1],
    ])
    painter.paint(blob(3))
    await d.next()
    expect(a.drawn).toEqual([2, 3])
  })

  it('goes on painting after a picture that cannot be decoded', async () => {
    const d = controlledDecoder()
    const painter = createFramePainter(d.decode)
    const a = canvas()
    painter.attach(a.element)
    painter.paint(blob(1, 'bad'))
    painter.paint(blob(2))
    await d.next()
    await d.next()
    painter.paint(blob(4))
    await d.next()
    expect(a.drawn).toEqual([2, 4])
  })

  it('a detached canvas is drawn no more', async () => {
    const d = controlledDecoder()
    const painter = createFramePainter(d.decode)
    const a = canvas()
    painter.attach(a.element)
    painter.paint(blob(1))
    await d.next()
    painter.detach(a.element)
    painter.paint(blob(2))
    await d.next()
    expect(a.drawn).toEqual([1])
    expect(painter.paintsCanvas).toBe(true)
  })
})
