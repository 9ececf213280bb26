import { afterEach, describe, expect, it, vi } from 'vitest'
import { readVideoDuration } from './videoMetadata'

afterEach(() => vi.restoreAllMocks())

describe('readVideoDuration', () => {
  it.each([
    ['metadata with a length', 'loadedmetadata', 12.5, { ok: true, seconds: 12.5 }],
    ['metadata without a finite length', 'loadedmetadata', Number.POSITIVE_INFINITY, { ok: false, reason: 'failed to read video' }],
    ['a file the engine cannot read', 'error', 0, { ok: false, reason: 'failed to read video' }],
    ['no answer in time', null, 0, { ok: false, reason: 'timed out reading video' }],
  ])('%s', async (_n, event, duration, want) => {
    const revoked: string[] = []
    vi.spyOn(URL, 'createObjectURL').mockReturnValue('blob:v/1')
    vi.spyOn(URL, 'revokeObjectURL').mockImplementation((url) => void revoked.push(url))
    const make = document.createElement.bind(document)
    let video: HTMLVideoElement | null = null
    vi.spyOn(document, 'createElement').mockImplementation((tag: string) => {
      const el = make(tag)
      if (tag === 'video') {
        video = el as HTMLVideoElement
        Object.defineProperty(video, 'duration', { value: duration })
      }
      return el
    })
    const reading = readVideoDuration(new Blob(['v'], { type: 'video/mp4' }), 20)
    if (event) video!.dispatchEvent(new Event(event))
    expect(await reading).toEqual(want)
    expect(revoked).toEqual(['blob:v/1'])
  })
})
