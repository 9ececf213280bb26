import { describe, expect, it } from 'vitest'
import type { CallParticipant } from '@/services/call/callLegTypes'
import { callParticipant } from '@/services/call/testing/callParticipant'
import { gridSize, isMissedMark, logRowAction, stageOf, statusLine, twelveHour } from './callLayout'

const painter = { paintsCanvas: true as const, attach: () => undefined, detach: () => undefined }
const p = callParticipant
const me = (fields: Partial<CallParticipant> = {}) => p('me', { isLocal: true, ...fields })

describe('the grid', () => {
  it.each([
    [1, 1],
    [2, 1],
    [3, 2],
    [4, 2],
    [5, 3],
    [9, 3],
    [10, 4],
    [16, 4],
    [17, 4],
  ])('%i participants: %i columns', (count, columns) => {
    expect(gridSize(count)).toBe(columns)
  })
})

describe('the stage', () => {
  it.each([
    ['a remote presenter', 'active', true, [me(), p('bob', { screenTrack: painter })], true, false, 'presentation', null, null],
    ['a group call while connecting', 'connecting', true, [me()], false, false, 'grid', null, null],
    ['a direct call, both cameras on', 'active', false, [me({ videoTrack: painter }), p('bob', { videoTrack: painter })], false, false, 'main', 'bob', 'me'],
    ['swapped', 'active', false, [me({ videoTrack: painter }), p('bob', { videoTrack: painter })], false, true, 'main', 'me', 'bob'],
    ['only the own camera', 'active', false, [me({ videoTrack: painter }), p('bob')], false, false, 'avatar', null, 'me'],
    ['ringing', 'outgoing', false, [me({ videoTrack: painter })], false, false, 'avatar', null, 'me'],
  ] as const)('%s', (_name, phase, isGroup, participants, presenting, swapped, stage, main, self) => {
    const presenter = presenting ? (participants.find((x) => x.screenTrack) ?? null) : null
    const shown = stageOf({ phase, isGroup, presenter, participants: [...participants], swapped })
    expect(shown.stage).toBe(stage)
    expect(shown.main?.identity ?? null).toBe(main)
    expect(shown.self?.identity ?? null).toBe(self)
  })
})

describe('the status line', () => {
  const base = { rang: false, invitedBy: null, incomingKind: 'audio', elapsed: 0, endedText: 'No answer' }
  it.each([
    [{ phase: 'outgoing' }, { key: 'calls.calling' }],
    [{ phase: 'outgoing', rang: true }, { key: 'calls.ringing' }],
    [{ phase: 'incoming', invitedBy: 'Bo' }, { key: 'calls.huddleIncoming', named: { name: 'Bo' } }],
    [{ phase: 'incoming', incomingKind: 'video' }, { key: 'calls.incomingVideo' }],
    [{ phase: 'active', elapsed: 65 }, { text: '1:05' }],
    [{ phase: 'reconnecting' }, { key: 'calls.reconnecting' }],
    [{ phase: 'ended' }, { text: 'No answer' }],
  ] as const)('%j', (facts, line) => {
    expect(statusLine({ ...base, ...facts })).toEqual(line)
  })
})

describe('the call-log row', () => {
  const row = { isGroup: false, state: 'ended', outcome: 'completed', placedBySelf: false, isCurrentCall: false, callable: true }
  it.each([
    ['a live group call', { isGroup: true, state: 'active' }, 'join', false],
    ['the group call the user is in', { isGroup: true, state: 'active', isCurrentCall: true }, null, false],
    ['an ended group call', { isGroup: true }, null, false],
    ['a completed call the user placed', { placedBySelf: true }, 'callBack', false],
    ['an unanswered call the user placed', { placedBySelf: true, outcome: 'missed' }, 'callAgain', false],
    ['a missed call from someone else', { outcome: 'missed' }, 'callBack', true],
    ['a busy call from someone else', { outcome: 'busy' }, 'callBack', true],
    ['not callable', { callable: false, outcome: 'missed' }, null, true],
  ] as const)('%s', (_name, fields, action, missed) => {
    expect(logRowAction({ ...row, ...fields })).toBe(action)
    expect(isMissedMark({ ...row, ...fields })).toBe(missed)
  })

  it.each([
    ['2026-01-01T00:05:00', '12:05 AM'],
    ['2026-01-01T12:00:00', '12:00 PM'],
    ['2026-01-01T13:07:00', '1:07 PM'],
    ['2026-01-01T09:30:00', '9:30 AM'],
  ])('%s reads %s', (iso, text) => {
    expect(twelveHour(new Date(iso))).toBe(text)
  })
})
