import { describe, expect, it } from 'vitest'
import { deleteGate, windowMinutes } from './deleteGate'

describe('the delete flow before its confirmation', () => {
  it.each([
    { name: 'own message within the window', id: 'm-1', canModerate: false, withinWindow: true, gate: 'confirm' },
    { name: 'own message past the window', id: 'm-1', canModerate: false, withinWindow: false, gate: 'too-old' },
    { name: 'a moderator, any age', id: 'm-1', canModerate: true, withinWindow: false, gate: 'confirm' },
    { name: 'a message only this device holds, old and failed', id: 'local-1-abcdef', canModerate: false, withinWindow: false, gate: 'confirm' },
    { name: 'a message no longer loaded', id: null, canModerate: true, withinWindow: true, gate: 'too-old' },
  ])('$name', ({ id, canModerate, withinWindow, gate }) => {
    expect(deleteGate(id ? { id } : null, { canModerate, withinWindow })).toBe(gate)
  })

  it.each([
    [300, 5],
    [90, 2],
    [60, 1],
  ])('a window of %i s is named as %i minutes', (secs, minutes) => {
    expect(windowMinutes(secs)).toBe(minutes)
  })
})
