import { afterEach, describe, expect, it, vi } from 'vitest'
import type { RevealResult } from '@/stores/chat/history'
import { RENDER_TICKS, jumpToMessage } from './jumpToMessage'

afterEach(() => vi.restoreAllMocks())

function setup(o: { loaded?: boolean; outcome?: RevealResult; rendersAfter?: number; channel?: string } = {}) {
  const toasts: string[] = []
  const scrolls: string[] = []
  let renders = 0
  let release: (r: RevealResult) => void = () => {}
  const reveal = vi.fn((_id: string, _c: string, _s: AbortSignal) =>
    o.outcome ? Promise.resolve(o.outcome) : new Promise<RevealResult>((go) => (release = go)),
  )
  const jump = jumpToMessage({
    channelId: () => o.channel ?? 'c1',
    list: () => ({
      scrollToMessage: (id) => {
        const shown = renders >= (o.rendersAfter ?? 0)
        if (shown) scrolls.push(id)
        return shown
      },
    }),
    loaded: () => o.loaded ?? false,
    reveal,
    toast: (key) => toasts.push(key),
    missingKey: 'chat.pinnedUnavailable',
    tick: async () => {
      renders++
    },
  })
  return { jump, toasts, scrolls, reveal, release: (r: RevealResult) => release(r) }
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

  it('a list that never renders the row gives up once its renders are spent, with a log line', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    const s = setup({ loaded: true, rendersAfter: 99 })
    await s.jump.jumpTo('m1')
    expect(s.scrolls).toEqual([])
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

describe('jumpToMessage with a list that loses the scroll to its own layout', () => {
  it.each([
    ['kept on the first try', 0, 1],
    ['lost once, asked again', 1, 2],
    ['lost every time: gives up once its renders are spent', 99, RENDER_TICKS + 1],
  ])('%s', async (_n, losses, asks) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    let asked = 0
    const jump = jumpToMessage({
      channelId: () => 'c1',
      list: () => ({ scrollToMessage: () => (asked++, true) }),
      rendered: () => asked > losses,
      loaded: () => true,
      reveal: async () => 'found',
      toast: () => {},
      missingKey: 'chat.messageUnavailable',
      tick: async () => {},
    })
    await jump.jumpTo('m1')
    expect(asked).toBe(asks)
  })
})

it('a row the list scrolls away a few frames after the jump is asked for again', async () => {
  let asked = 0
  let checks = 0
  const jump = jumpToMessage({
    channelId: () => 'c1',
    list: () => ({ scrollToMessage: () => (asked++, true) }),
    // The first jump holds for three frames, then the list's settling takes the row away.
    rendered: () => (checks++, asked > 1 || checks <= 3),
    loaded: () => true,
    reveal: async () => 'found',
    toast: () => {},
    missingKey: 'chat.messageUnavailable',
    tick: async () => {},
  })
  await jump.jumpTo('m1')
  expect(asked).toBe(2)
})
