import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { effectScope, nextTick, ref } from 'vue'
import { CONTROLS_HIDE_MS, useControlsAutoHide } from './controlsAutoHide'

const move = (x: number, y: number, pointerType = 'mouse') => new PointerEvent('pointermove', { clientX: x, clientY: y, pointerType })
const tap = (x: number, y: number) => new MouseEvent('click', { clientX: x, clientY: y })

function setup(start = { live: true, media: true, minimized: false }) {
  const live = ref(start.live)
  const media = ref(start.media)
  const minimized = ref(start.minimized)
  const scope = effectScope()
  const hide = scope.run(() => useControlsAutoHide({ live, mediaOnStage: media, minimized }))!
  return { live, media, minimized, hide, scope }
}

async function settle(ms: number) {
  await nextTick()
  vi.advanceTimersByTime(ms)
  await nextTick()
}

beforeEach(() => vi.useFakeTimers())
afterEach(() => vi.useRealTimers())

describe('useControlsAutoHide', () => {
  it('hides only once the controls have rested for the whole delay', async () => {
    const { hide } = setup()
    await settle(CONTROLS_HIDE_MS - 1)
    expect(hide.visible.value).toBe(true)
    await settle(1)
    expect(hide.visible.value).toBe(false)
  })

  it.each([
    ['not live', { live: false, media: true, minimized: false }],
    ['no media on stage', { live: true, media: false, minimized: false }],
    ['minimised', { live: true, media: true, minimized: true }],
  ])('never hides while %s', async (_, start) => {
    const { hide } = setup(start)
    hide.pointerMove(move(1, 1))
    await settle(CONTROLS_HIDE_MS * 3)
    expect(hide.visible.value).toBe(true)
  })

  it('a mouse move restarts the delay; a touch move does not', async () => {
    const { hide } = setup()
    hide.pointerMove(move(5, 5))
    await settle(3000)
    hide.pointerMove(move(6, 6))
    await settle(3000)
    expect(hide.visible.value).toBe(true)
    hide.pointerMove(move(7, 7, 'touch'))
    await settle(1000)
    expect(hide.visible.value).toBe(false)
  })

  it('the pointer over the controls keeps them; leaving starts the delay again', async () => {
    const { hide } = setup()
    hide.controlsPointerDown()
    hide.controlsEnter()
    await settle(CONTROLS_HIDE_MS * 2)
    expect(hide.visible.value).toBe(true)
    hide.controlsLeave()
    await settle(CONTROLS_HIDE_MS - 100)
    expect(hide.visible.value).toBe(true)
    await settle(100)
    expect(hide.visible.value).toBe(false)
  })

  it('keyboard focus keeps the controls, focus by pointer does not', async () => {
    const { hide } = setup()
    const button = document.createElement('button')
    const keyboard = vi.spyOn(button, 'matches').mockReturnValue(true)
    const event = new FocusEvent('focusin')
    Object.defineProperty(event, 'target', { value: button })
    hide.controlsFocusIn(event)
    await settle(CONTROLS_HIDE_MS * 2)
    expect(hide.visible.value).toBe(true)
    hide.controlsFocusOut()
    keyboard.mockReturnValue(false)
    hide.controlsFocusIn(event)
    await settle(CONTROLS_HIDE_MS)
    expect(hide.visible.value).toBe(false)
  })

  it('after a tap hid them, only a move far enough from the tap brings them back', async () => {
    const { hide } = setup()
    hide.stageTap(tap(100, 100))
    await nextTick()
    expect(hide.visible.value).toBe(false)
    hide.pointerMove(move(110, 115))
    expect(hide.visible.value).toBe(false)
    hide.pointerMove(move(124, 100))
    expect(hide.visible.value).toBe(true)
    hide.stageTap(tap(50, 50))
    hide.stageTap(tap(50, 50))
    expect(hide.visible.value).toBe(true)
  })

  it('hidden by the delay, any mouse move brings them back', async () => {
    const { hide } = setup()
    hide.pointerMove(move(1, 1))
    await settle(CONTROLS_HIDE_MS)
    expect(hide.visible.value).toBe(false)
    hide.pointerMove(move(1, 1))
    expect(hide.visible.value).toBe(true)
  })

  it.each([
    ['the pictures leave the stage', (s: ReturnType<typeof setup>) => (s.media.value = false)],
    ['the call is minimised', (s: ReturnType<typeof setup>) => (s.minimized.value = true)],
    ['the call stops being live', (s: ReturnType<typeof setup>) => (s.live.value = false)],
  ])('the controls come back when %s', async (_, change) => {
    const s = setup()
    s.hide.stageTap(tap(1, 1))
    await nextTick()
    change(s)
    await nextTick()
    expect(s.hide.visible.value).toBe(true)
  })

  it('a hover left from before minimising does not keep the controls once back', async () => {
    const s = setup()
    s.hide.controlsEnter()
    s.minimized.value = true
    await nextTick()
    s.minimized.value = false
    await settle(CONTROLS_HIDE_MS)
    expect(s.hide.visible.value).toBe(false)
  })

  it('the timer goes with its scope', async () => {
    const s = setup()
    s.hide.pointerMove(move(1, 1))
    s.scope.stop()
    await settle(CONTROLS_HIDE_MS)
    expect(s.hide.visible.value).toBe(true)
  })
})
