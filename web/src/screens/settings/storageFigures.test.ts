import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { breakdown, capLabel, joinedRefresh, MIB, pressedChoice, usageBar } from './storageFigures'

describe('the usage bar', () => {
  it.each([
    { used: 0, cap: 500, percent: 0, danger: false },
    { used: 250, cap: 500, percent: 50, danger: false },
    { used: 450, cap: 500, percent: 90, danger: false },
    { used: 455, cap: 500, percent: 91, danger: true },
    { used: 750, cap: 500, percent: 100, danger: true },
    { used: 10, cap: 0, percent: 100, danger: true },
    { used: 0, cap: 0, percent: 0, danger: false },
  ])('$used of $cap', ({ used, cap, percent, danger }) => {
    expect(usageBar(used, cap)).toEqual({ percent, danger })
  })
})

describe('the cap choices', () => {
  it.each([
    { cap: 250 * MIB, pressed: 250 },
    { cap: 524288000, pressed: 500 },
    { cap: 1024 * MIB, pressed: 1024 },
    { cap: 1024 * MIB + 1000, pressed: 1024 },
    { cap: 300 * MIB, pressed: null },
    { cap: 0, pressed: null },
  ])('a cap of $cap bytes presses $pressed', ({ cap, pressed }) => {
    expect(pressedChoice(cap)).toBe(pressed)
  })

  it.each([
    [250, '250 MB'],
    [500, '500 MB'],
    [1024, '1 GB'],
    [2048, '2 GB'],
  ])('%i MiB reads %s', (mib, label) => expect(capLabel(mib)).toBe(label))
})

describe('the breakdown', () => {
  it('totals the groups that have files, photos first and documents last', () => {
    const files = [
      { mimeType: 'application/pdf', size: 5 },
      { mimeType: 'audio/ogg', size: 3 },
      { mimeType: 'IMAGE/PNG', size: 10 },
      { mimeType: 'image/jpeg', size: 20 },
      { mimeType: '', size: 1 },
      { mimeType: 'text/plain', size: Number.NaN },
    ]
    expect(breakdown(files)).toEqual([
      { group: 'photos', count: 2, bytes: 30 },
      { group: 'voice', count: 1, bytes: 3 },
      { group: 'documents', count: 3, bytes: 6 },
    ])
    expect(breakdown([])).toEqual([])
  })
})

describe('refreshing after cache changes', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  it('ten changes within a second cause one refresh, a second later another', () => {
    const run = vi.fn()
    const refresh = joinedRefresh(run)
    for (let i = 0; i < 10; i++) {
      refresh.request()
      vi.advanceTimersByTime(90)
    }
    expect(run).toHaveBeenCalledTimes(0)
    vi.advanceTimersByTime(100)
    expect(run).toHaveBeenCalledTimes(1)
    refresh.request()
    vi.advanceTimersByTime(1000)
    expect(run).toHaveBeenCalledTimes(2)
  })

  it('a cancelled refresh never runs', () => {
    const run = vi.fn()
    const refresh = joinedRefresh(run)
    refresh.request()
    refresh.cancel()
    vi.advanceTimersByTime(5000)
    expect(run).not.toHaveBeenCalled()
  })
})
