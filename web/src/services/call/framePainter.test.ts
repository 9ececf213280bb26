import { describe, expect, it, vi } from 'vitest'
import { createFramePainter } from './framePainter'

// Decodes on demand: each decode waits until the test lets it finish, or fails for a blob named "bad".
function controlledDecoder() {
  const started: Blob[] = []
  const finish: Array<() => void> = []
  const decode = vi.fn(
    (blob: Blob) =>
      new Promise<ImageBitmap>((resolve, reject) => {
        started.push(blob)
        finish.push(() => {
          if (blob.type === 'bad') return reject(new Error('not a picture'))
          resolve({ width: blob.size, height: 10, close: vi.fn() } as unknown as ImageBitmap)
        })
      }),
  )
  return { decode, started, next: async () => (finish.shift()?.(), await new Promise((r) => setTimeout(r, 0))) }
}

function canvas() {
  const drawn: number[] = []
  const element = document.createElement('canvas')
  element.getContext = (() => ({ drawImage: (bitmap: ImageBitmap) => drawn.push(bitmap.width) })) as never
  return { element, drawn }
}

const blob = (size: number, type = 'image/jpeg') => new Blob([new Uint8Array(size)], { type })

describe('framePainter', () => {
  it('draws only the newest frame that came during a decode, on every attached canvas, sized to it', async () => {
    const d = controlledDecoder()
    const painter = createFramePainter(d.decode)
    const a = canvas()
    const b = canvas()
    painter.attach(a.element)
    painter.attach(b.element)
    painter.paint(blob(1))
    painter.paint(blob(2))
    painter.paint(blob(3))
    await d.next()
    await d.next()
    expect(d.started.map((x) => x.size)).toEqual([1, 3])
    expect(a.drawn).toEqual([1, 3])
    expect(b.drawn).toEqual([1, 3])
    expect([a.element.width, a.element.height]).toEqual([3, 10])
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
