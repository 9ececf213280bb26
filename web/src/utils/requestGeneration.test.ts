import { describe, expect, it } from 'vitest'
import { createRequestGeneration } from './requestGeneration'

describe('createRequestGeneration', () => {
  type Step = 'none' | 'switch scope' | 'switch back' | 'invalidate' | 'newer latest' | 'newer begin'
  const cases: Array<[Step, boolean]> = [
    ['none', true],
    ['switch scope', false],
    // Scope equality alone keeps a ticket current; a store that must not revive an answer after
    // a round trip invalidates on the switch.
    ['switch back', true],
    ['invalidate', false],
    ['newer latest', false],
    ['newer begin', true],
  ]

  it.each(cases)('a ticket after "%s" is current: %s', (step, expected) => {
    let team = 'a'
    const guard = createRequestGeneration(() => team)
    const ticket = guard.beginLatest()
    if (step === 'switch scope') team = 'b'
    if (step === 'switch back') {
      team = 'b'
      team = 'a'
    }
    if (step === 'invalidate') guard.invalidate()
    if (step === 'newer latest') guard.beginLatest()
    if (step === 'newer begin') guard.begin()
    expect(ticket.isCurrent()).toBe(expected)
    expect(ticket.scope).toBe('a')
  })

  it('applies an answer only while its ticket is current', () => {
    let team: string | null = 't1'
    const guard = createRequestGeneration(() => team)
    const applied: string[] = []
    const first = guard.begin()
    team = 't2'
    const second = guard.begin()
    expect(guard.applyIfCurrent(first, 'late', (v) => applied.push(v))).toBe(false)
    expect(guard.applyIfCurrent(second, 'fresh', (v) => applied.push(v))).toBe(true)
    team = null
    expect(guard.applyIfCurrent(second, 'after sign-out', (v) => applied.push(v))).toBe(false)
    expect(applied).toEqual(['fresh'])
  })
})
