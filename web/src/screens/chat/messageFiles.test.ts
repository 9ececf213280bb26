import { describe, expect, it } from 'vitest'
import type { ChatMessage } from '@/stores/chat/messageModel'
import { fileUrlsOf } from './messageFiles'

const m = (fields: Partial<ChatMessage>) => ({ id: 'x', ...fields }) as ChatMessage

describe('fileUrlsOf', () => {
  it.each([
    ['text only', [m({ content: 'hi' })], 100, []],
    ['a voice note, a file and its thumbnail', [m({ voice_url: 'v', file_url: 'f', file_thumbnail_url: 't' })], 100, ['v', 'f', 't']],
    ['an album', [m({ attachments: [{ url: 'a1', thumbnail_url: 'a1t' }, { url: 'a2' }] })], 100, ['a1', 'a1t', 'a2']],
    ['only the last messages count', [m({ file_url: 'old' }), m({ file_url: 'new' })], 1, ['new']],
  ])('%s', (_n, messages, last, want) => {
    expect(fileUrlsOf(messages, last)).toEqual(want)
  })
})
