import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

vi.mock('@/services/platform/platformDetect', () => ({ isDesktop: () => true }))

type LifecycleModule = typeof import('./lifecycle')
let life: LifecycleModule
let focused = true
let focusListener: ((focused: boolean) => void) | null = null

beforeEach(async () => {
  vi.useFakeTimers()
  vi.resetModules()
  focused = true
  const focus = await import('./windowFocus')
  focus.useWindowFocusSource({
    start: () => undefined,
    isWindowFocused: () => focused,
    onWindowFocusChange: (listener) => {
      focusListener = listener
      return () => (focusListener = null)
    },
  })
  life = await import('./lifecycle')
})

afterEach(() => {
  life.stopLifecycle()
  vi.useRealTimers()
  vi.restoreAllMocks()
})

function setFocus(next: boolean) {
  focused = next
  focusListener?.(next)
}

describe('attention', () => {
  it('goes after 2 minutes without input and comes back at once with a pointer move', () => {
    const changes: boolean[] = []
    life.onAttentionChange((attentive) => changes.push(attentive))
    vi.advanceTimersByTime(119_000)
    expect(life.isAttentive()).toBe(true)
    vi.advanceTimersByTime(61_000)
    expect(changes).toEqual([false])
    document.dispatchEvent(new Event('pointermove'))
    expect(changes).toEqual([false, true])
    expect(life.isAttentive()).toBe(true)
  })

  it.each(['pointerdown', 'keydown', 'wheel'])('%s counts as input', (name) => {
    life.onAttentionChange(() => undefined)
    vi.advanceTimersByTime(100_000)
    document.dispatchEvent(new Event(name))
    vi.advanceTimersByTime(100_000)
    expect(life.isAttentive()).toBe(true)
  })
})

describe('foreground and background', () => {
  it('reports the time away and the source when the window gets focus back', () => {
    const events: unknown[] = []
    life.onBackground((event) => events.push(['background', event]))
    life.onForeground((event) => events.push(['foreground', event]))
    setFocus(false)
    expect(life.isDesktopBackground()).toBe(true)
    vi.advanceTimersByTime(42_000)
    setFocus(true)
    expect(events).toEqual([
      ['background', { source: 'window-focus', immediate: false }],
      ['foreground', { awayMs: 42_000, source: 'window-focus' }],
    ])
    expect(life.isEngaged()).toBe(true)
  })

  it('a throwing handler is logged and the others still run', () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => undefined)
    const second = vi.fn()
    life.onBackground(() => {
      throw new Error('bug')
    })
    life.onBackground(second)
    setFocus(false)
    expect(second).toHaveBeenCalled()
    expect(log).toHaveBeenCalledWith('[lifecycle] background handler error', expect.any(Error))
  })
})

describe('wake from sleep', () => {
  it.each([
    { name: 'a tick on time', sleptMs: 0, gaps: [] as number[] },
    { name: 'a tick 50 s late', sleptMs: 50_000, gaps: [] },
    { name: 'a tick 2 minutes late', sleptMs: 120_000, gaps: [120_000] },
  ])('$name', ({ sleptMs, gaps }) => {
    const woke: number[] = []
    life.onWake((gap) => woke.push(gap))
    vi.advanceTimersByTime(14_000)
    vi.setSystemTime(Date.now() + sleptMs)
    vi.advanceTimersByTime(1_000)
    expect(woke).toEqual(gaps)
  })
})
