import { describe, expect, it } from 'vitest'
import type { InboxItem } from '@/stores/feedRecords'
import { inboxRowText } from './inboxRowText'

const t = (key: string, named?: Record<string, unknown>) => (named ? `${key}${JSON.stringify(named)}` : key)
const item = (extra: Record<string, unknown>) => ({ cursor_id: '1', kind: 'mention', ...extra }) as unknown as InboxItem
const me = (start: number, length: number) => ({ kind: 'user', user_id: 'me', start_offset: start, length })

describe('inbox row text', () => {
  it.each([
    ['reaction', item({ kind: 'reaction', emoji: '👍', content: 'x' }), [['inbox.reacted{"emoji":"👍"}', false]]],
    ['thread reply', item({ kind: 'thread_reply', content: 'x' }), [['inbox.repliedInThread', false]]],
    ['mention of the viewer in bold', item({ content: 'hi @Me there', mentions: [me(3, 3)] }), [['hi ', false], ['@Me', true], [' there', false]]],
    ['a mention of someone else stays plain', item({ content: '@Dara ok', mentions: [{ kind: 'user', user_id: 'u2', start_offset: 0, length: 5 }] }), [['@Dara', false], [' ok', false]]],
    ['everyone reaches the viewer', item({ content: '@everyone go', mentions: [{ kind: 'everyone', start_offset: 0, length: 9 }] }), [['@everyone', true], [' go', false]]],
    ['leading blanks keep the mention in place', item({ content: '   @Me hi', mentions: [me(3, 3)] }), [['@Me', true], [' hi', false]]],
  ])('%s', (_name, given, pieces) => {
    expect(inboxRowText(given, 'me', t).map((p) => [p.text, p.bold])).toEqual(pieces)
  })

  it('a code block turns each line break and its blanks into one blank', () => {
    const text = inboxRowText(item({ content: '```\nline one  \n   line two\n```' }), 'me', t).map((p) => p.text).join('')
    expect(text).toMatch(/line one line two/)
  })

  it('a mention without content reads the message preview', () => {
    const text = inboxRowText(item({ content: '  ', file_url: 'f', file_name: 'a.pdf', file_mime_type: 'application/pdf' }), 'me', t)
    expect(text).toHaveLength(1)
    expect(text[0]!.text).not.toBe('')
  })
})
