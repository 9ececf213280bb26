import { describe, expect, it } from 'vitest'
import { parseServerFrame } from './socketFrames'

describe('frames the team stores listen to', () => {
  it.each(['channel_membership_changed', 'presence', 'activity', 'board_notifications_changed', 'member_update', 'team_deleted'])(
    '%s reaches the listeners',
    (type) => {
      expect(parseServerFrame(JSON.stringify({ type, payload: { user_id: 'u' } }))).toEqual({
        kind: 'frame',
        frame: { type, payload: { user_id: 'u' } },
      })
    },
  )

  it.each([
    { name: 'an unknown type', text: '{"type":"channel_exploded","payload":{}}', kind: 'unknown' },
    { name: 'a known type without a payload', text: '{"type":"presence"}', kind: 'malformed' },
    { name: 'a payload that is a list', text: '{"type":"activity","payload":[1]}', kind: 'malformed' },
    { name: 'text that is not JSON', text: 'presence', kind: 'malformed' },
  ])('$name is not handed on', ({ text, kind }) => {
    expect(parseServerFrame(text).kind).toBe(kind)
  })
})
