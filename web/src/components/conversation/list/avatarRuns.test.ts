import { describe, expect, it } from 'vitest'
import type { Message } from '../messageModel'
import { avatarRuns, runAvatarUrl } from './avatarRuns'

const at = (min: number) => new Date(Date.UTC(2026, 2, 2, 10, min)).toISOString()
const m = (id: string, sender: string, min: number, over: Partial<Message> = {}): Message => ({ id, sender_id: sender, sender_name: sender, created_at: at(min), status: 'sent', ...over })

describe('avatarRuns', () => {
  const rows = [m('a', 'u1', 0), m('b', 'u1', 1), m('c', 'u2', 2), m('d', 'me', 3), m('e', 'u2', 4, { kind: 'member_left' }), m('f', 'u2', 5)]
  const items = rows.map((_, i) => ({ index: i, start: i * 100, end: i * 100 + 90 }))

  it('joins a sender\'s consecutive rows, starts a run 14 px into a new group, and skips system rows', () => {
    const runs = avatarRuns(items, rows, 'me', 'left')
    expect(runs.map((r) => [r.key, r.top, r.height])).toEqual([
      ['a', 14, 168],
      ['c', 214, 68],
      ['d', 314, 68],
      ['f', 514, 68],
    ])
  })

  it('leaves out the user\'s own rows in bubbles alignment', () => {
    expect(avatarRuns(items, rows, 'me', 'bubbles').map((r) => r.key)).toEqual(['a', 'c', 'f'])
  })

  it('starts a new run when the rendered rows skip one', () => {
    const runs = avatarRuns([items[0], items[2]], [rows[0], rows[0], rows[1]], 'me', 'left')
    expect(runs.map((r) => r.key)).toEqual(['a', 'b'])
  })

  it('is at least as tall as the avatar', () => {
    expect(avatarRuns([{ index: 0, start: 0, end: 20 }], rows, 'me', 'left')[0].height).toBe(36)
  })
})

describe('runAvatarUrl', () => {
  it.each([
    ['a pending own message uses the user\'s picture', m('p', 'me', 0, { status: 'pending' }), '/me.jpg'],
    ['an own message keeps the picture it carries', m('s', 'me', 0, { sender_avatar_url: '/then.jpg' }), '/then.jpg'],
    ['another sender without a picture has none', m('o', 'u2', 0), null],
    ['another sender keeps theirs', m('o', 'u2', 0, { sender_avatar_url: '/u2.jpg' }), '/u2.jpg'],
  ])('%s', (_n, sender, want) => expect(runAvatarUrl(sender, 'me', '/me.jpg')).toBe(want))
})
