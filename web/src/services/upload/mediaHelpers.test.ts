import { describe, expect, it } from 'vitest'
import { fitWithin } from './imageCanvas'
import { documentMimeType, mimeTypeForName } from './mimeTypes'
import { isPickerCancel } from './mediaPicker'
import { dataUrlToBlob, toImageSrc } from './thumbnails'
import { compressionLimitMs, videoPreset } from './videoCompressor'
import { posterTime } from './posterFrame'

describe('fitWithin', () => {
  const cases: Array<[number, number, number, number, { width: number; height: number }]> = [
    [800, 600, 1280, 1280, { width: 800, height: 600 }],
    [2000, 1000, 480, 480, { width: 480, height: 240 }],
    [1000, 3000, 1280, 1280, { width: 427, height: 1280 }],
    [1281, 1281, 1280, 1280, { width: 1280, height: 1280 }],
    [4000, 10, 960, 960, { width: 960, height: 2 }],
  ]
  it.each(cases)('%i x %i in %i x %i', (w, h, bw, bh, expected) => {
    expect(fitWithin(w, h, bw, bh)).toEqual(expected)
  })
})

describe('videoPreset', () => {
  const cases: Array<[number, number, string, { width: number; height: number; bitrate: number }]> = [
    [1920, 1080, 'low', { width: 480, height: 270, bitrate: 1000000 }],
    [1920, 1080, 'medium', { width: 720, height: 404, bitrate: 2500000 }],
    [1920, 1080, 'high', { width: 1080, height: 608, bitrate: 5000000 }],
    [1920, 1080, 'anything', { width: 1080, height: 608, bitrate: 5000000 }],
    // Never scaled up; odd sides are made even.
    [641, 359, 'high', { width: 640, height: 358, bitrate: 5000000 }],
    [1080, 1920, 'low', { width: 270, height: 480, bitrate: 1000000 }],
  ]
  it.each(cases)('%i x %i at %s', (w, h, preset, expected) => {
    expect(videoPreset(w, h, preset)).toEqual(expected)
  })

  it('gives compression twice the length plus 10 s, and a minute when the length is unknown', () => {
    expect(compressionLimitMs(30)).toBe(70000)
    expect(compressionLimitMs(Number.NaN)).toBe(130000)
  })
})

describe('poster frame time', () => {
  it.each([[5, 3, 1.5], [1, 3, 1], [5, Number.NaN, 5]])('asked %s of a %s s video', (time, duration, expected) => {
    expect(posterTime(time, duration)).toBe(expected)
  })
})

describe('MIME type by extension', () => {
  const cases: Array<[string, string, string]> = [
    ['report.PDF', '', 'application/pdf'],
    ['sheet.xlsx', 'application/octet-stream', 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet'],
    ['photo.heic', '', 'image/heic'],
    ['song.mp3', '', 'audio/mpeg'],
    ['notes.txt', 'text/markdown', 'text/markdown'],
    ['archive.tar.gz', '', 'application/octet-stream'],
    ['no-extension', '', 'application/octet-stream'],
    ['too.longextension', '', 'application/octet-stream'],
  ]
  it.each(cases)('%s (picker said "%s")', (name, pickerType, expected) => {
    expect(documentMimeType(name, pickerType)).toBe(expected)
  })
  it('reads only 1 to 8 letters or digits after the last point', () => {
    expect(mimeTypeForName('a.jpeg')).toBe('image/jpeg')
    expect(mimeTypeForName('a.jp g')).toBe('application/octet-stream')
  })
})

describe('picker cancels', () => {
  it.each([
    ['User cancelled the dialog', true],
    ['Operation Canceled', true],
    ['The process was canceled', true],
    ['permission denied', false],
  ])('%s', (text, expected) => {
    expect(isPickerCancel(new Error(text))).toBe(expected)
  })
})

describe('image sources and data URLs', () => {
  const sources: Array<[string | null, string | undefined]> = [
    ['abc', 'data:image/jpeg;base64,abc'],
    ['blob:halvoren://x/1', 'blob:halvoren://x/1'],
    ['HTTPS://s3.x/a.png', 'HTTPS://s3.x/a.png'],
    ['data:image/png;base64,AAA', 'data:image/png;base64,AAA'],
    ['', undefined],
    [null, undefined],
  ]
  it.each(sources)('toImageSrc(%s)', (text, expected) => {
    expect(toImageSrc(text)).toBe(expected)
  })

  it('turns a data URL into a blob of its type, and refuses anything else', async () => {
    const blob = dataUrlToBlob('data:image/png;base64,AQID')
    expect(blob.type).toBe('image/png')
    expect([...new Uint8Array(await blob.arrayBuffer())]).toEqual([1, 2, 3])
    expect(dataUrlToBlob('data:;base64,AQ==').type).toBe('application/octet-stream')
    expect(() => dataUrlToBlob('no comma here')).toThrow('Invalid data URL')
    expect(() => dataUrlToBlob('data:a,b,c')).toThrow('Invalid data URL')
  })
})
