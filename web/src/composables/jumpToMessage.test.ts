import { afterEach, describe, expect, it, vi } from 'vitest'
import type { RevealResult } from '@/stores/chat/history'
import { JUMP_BUDGET_MS, jumpToMessage } from './jumpToMessage'

afterEach(() => vi.restoreAllMocks())

/** Painted frames on a clock of their own: each tick is one 16 ms frame. */
function frames() {
  const clock = { now: 0, ticks: 0 }
  return {
    clock,
    tick: async () => {
      clock.ticks++
      clock.now += 16
    },
    now: () => clock.now,
  }
}

function setup(o: { loaded?: boolean; outcome?: RevealResult; rendersAfter?: number; channel?: string } = {}) {
  const toasts: string[] = []
  const scrolls: string[] = []
  const f = frames()
  let release: (r: RevealResult) => void = () => {}
  const reveal = vi.fn((_id: string, _c: string, _s: AbortSignal) =>
    o.outcome ? Promise.resolve(o.outcome) : new Promise<RevealResult>((go) => (release = go)),
  )
  const jump = jumpToMessage({
    channelId: () => o.channel ?? 'c1',
    list: () => ({
      scrollToMessage: (id) => {
        const shown = f.clock.ticks >= (o.rendersAfter ?? 0)
        if (shown) scrolls.push(id)
        return shown
      },
    }),
    loaded: () => o.loaded ?? false,
    reveal,
    toast: (key) => toasts.push(key),
    missingKey: 'chat.pinnedUnavailable',
    tick: f.tick,
    now: f.now,
  })
  return { jump, toasts, scrolls, reveal, clock: f.clock, release: (r: RevealResult) => release(r) }
}

describe('jumpToMessage', () => {
  it.each([
    ['found after loading its context', 'found', [], ['m1']],
    ['deleted: the jump\'s own text', 'exhausted', ['chat.pinnedUnavailable'], []],
    ['offline', 'offline', ['errors.offline'], []],
    ['any other failure', 'error', ['chat.historyLoadFailed'], []],
    ['cancelled by the store', 'cancelled', [], []],
  ] as const)('%s', async (_n, outcome, toasts, scrolls) => {
    const s = setup({ outcome })
    await s.jump.jumpTo('m1')
    expect(s.toasts).toEqual(toasts)
    expect(s.scrolls).toEqual(scrolls)
    expect(s.jump.revealing.value).toBe(false)
  })

  it('a loaded message scrolls without asking the store, waiting up to three renders', async () => {
    const s = setup({ loaded: true, rendersAfter: 3 })
    await s.jump.jumpTo('m1')
    expect(s.reveal).not.toHaveBeenCalled()
    expect(s.scrolls).toEqual(['m1'])
  })

  it('a row laid out only after many slow frames is still reached within the time budget', async () => {
    const s = setup({ loaded: true, rendersAfter: 200 })
    await s.jump.jumpTo('m1')
    expect(s.scrolls).toEqual(['m1'])
  })

  it('a list that never renders the row gives up once the time budget is spent, with a log line', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    const s = setup({ loaded: true, rendersAfter: Infinity })
    await s.jump.jumpTo('m1')
    expect(s.scrolls).toEqual([])
    expect(s.clock.now).toBeGreaterThanOrEqual(JUMP_BUDGET_MS)
    expect(s.clock.now).toBeLessThan(JUMP_BUDGET_MS + 50)
    expect(warn).toHaveBeenCalledWith('[chat] jumped to a message the list never rendered')
  })

  it('a newer jump cancels the older: the late answer neither scrolls nor toasts', async () => {
    const s = setup()
    const first = s.jump.jumpTo('old')
    expect(s.jump.revealing.value).toBe(true)
    expect(s.reveal.mock.calls[0][2].aborted).toBe(false)
    s.jump.cancel()
    expect(s.jump.revealing.value).toBe(false)
    expect(s.reveal.mock.calls[0][2].aborted).toBe(true)
    s.release('exhausted')
    await first
    expect(s.toasts).toEqual([])
    expect(s.scrolls).toEqual([])
  })

  it('no open channel: nothing happens', async () => {
    const s = setup({ channel: '', outcome: 'found' })
    await s.jump.jumpTo('m1')
    expect(s.reveal).not.toHaveBeenCalled()
  })
})

/** A loaded message over a list that always accepts the scroll; `inView` says whether the row stayed. */
function overLossyList(inView: (asked: number) => boolean) {
  const state = { asked: 0 }
  const f = frames()
  const jump = jumpToMessage({
    channelId: () => 'c1',
    list: () => ({ scrollToMessage: () => (state.asked++, true) }),
    inView: () => inView(state.asked),
    loaded: () => true,
    reveal: async () => 'found',
    toast: () => {},
    missingKey: 'chat.messageUnavailable',
    tick: f.tick,
    now: f.now,
  })
  return { jump, state, clock: f.clock }
}

describe('jumpToMessage with a list that loses the scroll to its own layout', () => {
  it.each([
    ['kept on the first try', 0, 1],
    ['lost once, asked again', 1, 2],
    ['lost five times, asked a sixth', 5, 6],
  ])('%s', async (_n, losses, asks) => {
    const s = overLossyList((asked) => asked > losses)
    await s.jump.jumpTo('m1')
    expect(s.state.asked).toBe(asks)
  })

  it('lost every time: asks until the time budget is spent, then gives up', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    const s = overLossyList(() => false)
    await s.jump.jumpTo('m1')
    expect(s.state.asked).toBeGreaterThan(10)
    expect(s.clock.now).toBeLessThan(JUMP_BUDGET_MS + 50)
    expect(warn).toHaveBeenCalledOnce()
  })
})

it('a row the list scrolls away a few frames after the jump is asked for again', async () => {
  let checks = 0
  // The first jump holds for three frames, then the list's settling takes the row away.
  const s = overLossyList((asked) => (checks++, asked > 1 || checks <= 3))
  await s.jump.jumpTo('m1')
  expect(s.state.asked).toBe(2)
})
