import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { effectScope, nextTick, ref } from 'vue'
import { useConditionalBack, useModalBack } from './backComposables'
import { dispatchBack, hasInterceptors, registerInterceptor, removeInterceptor, setBackFallback } from './backStack'
import { afterTransition, markTransitionBusy } from './transitionGate'

let removeFallback: () => void
const fallback = vi.fn()
const scope = effectScope()

beforeEach(() => {
  vi.useFakeTimers()
  vi.spyOn(console, 'log').mockImplementation(() => undefined)
  vi.spyOn(console, 'debug').mockImplementation(() => undefined)
  fallback.mockReset()
  removeFallback = setBackFallback(fallback)
})

afterEach(() => {
  removeFallback()
  vi.runAllTimers()
  vi.useRealTimers()
  vi.restoreAllMocks()
  expect(hasInterceptors()).toBe(false)
})

describe('back dispatcher', () => {
  it('closes a modal once for two events 100 ms apart; the third, later, reaches the fallback', async () => {
    const close = vi.fn()
    scope.run(() => useModalBack(close))
    await dispatchBack()
    vi.advanceTimersByTime(100)
    await dispatchBack()
    expect([close.mock.calls.length, fallback.mock.calls.length]).toEqual([1, 0])
    vi.advanceTimersByTime(300)
    await dispatchBack()
    expect([close.mock.calls.length, fallback.mock.calls.length]).toEqual([1, 1])
  })

  it('asks the top-most interceptor first and skips one removed meanwhile', async () => {
    const order: string[] = []
    const lower = vi.fn(async () => (order.push('lower'), true))
    const middle = vi.fn(async () => (order.push('middle'), false))
    const upper = async () => {
      order.push('upper')
      removeInterceptor(middle)
      return false
    }
    ;[lower, middle, upper].forEach(registerInterceptor)
    await dispatchBack()
    expect(order).toEqual(['upper', 'lower'])
    ;[lower, upper].forEach(removeInterceptor)
  })

  it('releases the busy flag when an interceptor throws', async () => {
    const broken = async () => {
      throw new Error('overlay failed')
    }
    registerInterceptor(broken)
    await expect(dispatchBack()).rejects.toThrow('overlay failed')
    removeInterceptor(broken)
    await dispatchBack()
    expect(fallback).toHaveBeenCalledTimes(1)
  })

  it('ignores a dispatch while one runs', async () => {
    let release!: () => void
    const slow = () => new Promise<boolean>((resolve) => (release = () => resolve(true)))
    registerInterceptor(slow)
    const first = dispatchBack()
    await dispatchBack()
    expect(console.log).toHaveBeenCalledWith('[backButton] dispatch already in progress, ignoring')
    release()
    await first
    removeInterceptor(slow)
  })

  it('keeps a conditional interceptor only while its flag is true', async () => {
    const open = ref(false)
    const close = vi.fn(() => (open.value = false))
    const local = effectScope()
    local.run(() => useConditionalBack(open, close))
    expect(hasInterceptors()).toBe(false)
    open.value = true
    await nextTick()
    expect(hasInterceptors()).toBe(true)
    await dispatchBack()
    await nextTick()
    expect(hasInterceptors()).toBe(true)
    await dispatchBack()
    expect([close.mock.calls.length, fallback.mock.calls.length]).toEqual([1, 0])
    vi.advanceTimersByTime(350)
    expect(hasInterceptors()).toBe(false)
    await dispatchBack()
    expect(fallback).toHaveBeenCalledTimes(1)
    local.stop()
  })

  it('answers false from a conditional interceptor whose flag turned false while it stays registered', async () => {
    const open = ref(true)
    const local = effectScope()
    const interceptor = local.run(() => useConditionalBack(open, () => undefined))!
    open.value = false
    expect(await interceptor()).toBe(false)
    local.stop()
  })
})

describe('the overlays\' trace', () => {
  it.each([
    {
      name: 'a modal registered, fired twice and removed',
      run: async () => {
        scope.run(() => useModalBack(() => undefined))
        await dispatchBack()
        await dispatchBack()
        vi.advanceTimersByTime(350)
      },
      lines: [
        '[backButton] interceptor registered, stack size:',
        '[backButton] interceptor fired, closing modal',
        '[backButton] interceptor swallowed duplicate event',
        '[backButton] interceptor removed, stack size:',
      ],
    },
    {
      name: 'a conditional overlay opened and closed',
      run: async () => {
        const open = ref(false)
        scope.run(() => useConditionalBack(open, () => undefined))
        open.value = true
        await nextTick()
        open.value = false
        await nextTick()
      },
      lines: ['[backButton] conditional interceptor registered, stack size:', '[backButton] conditional interceptor removed, stack size:'],
    },
  ])('$name: kept at debug level, nothing at log level', async ({ run, lines }) => {
    await run()
    const logged = vi.mocked(console.log).mock.calls.map((c) => String(c[0])).filter((l) => !l.includes('pressed') && !l.includes('fallback'))
    expect(logged).toEqual([])
    expect(vi.mocked(console.debug).mock.calls.map((c) => c[0])).toEqual(lines)
  })
})

describe('transition gate', () => {
  it('resolves at once when idle and 400 ms after a transition starts', async () => {
    const seen: string[] = []
    await afterTransition().then(() => seen.push('idle'))
    markTransitionBusy()
    void afterTransition().then(() => seen.push('after'))
    vi.advanceTimersByTime(399)
    await Promise.resolve()
    expect(seen).toEqual(['idle'])
    vi.advanceTimersByTime(1)
    await Promise.resolve()
    expect(seen).toEqual(['idle', 'after'])
  })
})
