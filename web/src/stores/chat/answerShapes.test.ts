import { describe, expect, it } from 'vitest'
import { readContext, readMessagePage } from './answerShapes'
import { canStillDelete, configFromAnswer, defaultChatConfig } from './chatConfig'

describe('answers of the wrong shape', () => {
  it.each([
    ['', 'an empty body'],
    [null, 'an empty body'],
    [[1, 2], 'an array of 2'],
    [5, 'a number'],
    ['text', 'a string'],
    [{}, 'an empty object'],
    [{ a: 1, b: 1, c: 1, d: 1, e: 1, f: 1, g: 1 }, 'an object with { a, b, c, d, e, f }'],
    [{ messages: 'no' }, 'an object with { messages }'],
  ])('%j reads as %s', (body, description) => {
    expect(() => readMessagePage(body)).toThrow(`Unexpected response loading messages: got ${description}`)
    expect(() => readContext(body)).toThrow(`Unexpected response loading message context: got ${description}`)
  })

  it('has_more counts only when exactly true', () => {
    expect(readMessagePage({ messages: [], has_more: 'true' }).hasMore).toBe(false)
    expect(readMessagePage({ messages: [], has_more: true }).hasMore).toBe(true)
  })

  it('drops records without an id from a page', () => {
    expect(readMessagePage({ messages: [{ id: 'a' }, { seq: 2 }, null, { id: '' }] }).messages).toEqual([{ id: 'a' }])
  })
})

describe('the service configuration', () => {
  const defaults = defaultChatConfig()
  it.each([
    ['an empty answer keeps every default', {}, defaults],
    [
      'fields of the answer replace the defaults',
      { max_upload_size_bytes: 1000, upload_chunk_size: 10, message_delete_window_secs: 60, features: { translation: true, calls: 'yes' } },
      { ...defaults, maxUploadSizeBytes: 1000, uploadChunkSize: 10, deleteWindowSecs: 60, features: { translation: true, transcription: false, calls: false } },
    ],
    [
      'zero, negative, text and infinite values keep the default',
      { max_upload_size_bytes: 0, max_video_size_bytes: -1, upload_chunk_size: '5', max_video_duration_seconds: Infinity },
      defaults,
    ],
  ])('%s', (_name, answer, expected) => {
    expect(configFromAnswer(answer, defaults)).toEqual(expected)
  })

  it('a missing delete window is 300 seconds even after another answer set it', () => {
    const first = configFromAnswer({ message_delete_window_secs: 60 }, defaults)
    expect(configFromAnswer({}, first).deleteWindowSecs).toBe(300)
  })

  it.each([
    [299, true],
    [300, true],
    [301, false],
  ])('a message %i s old can still be deleted: %s', (age, allowed) => {
    const now = Date.parse('2026-01-01T00:10:00Z')
    expect(canStillDelete(new Date(now - age * 1000).toISOString(), 300, now)).toBe(allowed)
  })
})
