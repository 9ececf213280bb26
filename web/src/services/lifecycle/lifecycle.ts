// Foreground, background, attention and wake-from-sleep of the window, for read marking,
// notifications and the socket's liveness.
import { isDesktop } from '@/services/platform/platformDetect'
import { windowFocusSource } from './windowFocus'

export const ATTENTION_WINDOW_MS = 120_000
export const TICK_MS = 15_000
export const WAKE_THRESHOLD_MS = 60_000

export interface ForegroundEvent {
  awayMs: number
  source: 'visibility' | 'window-focus'
}
export interface BackgroundEvent {
  source: 'visibility' | 'window-focus'
  immediate: boolean
}

type Handlers<T> = Set<(value: T) => void>

const handlers = {
  foreground: new Set() as Handlers<ForegroundEvent>,
  background: new Set() as Handlers<BackgroundEvent>,
  wake: new Set() as Handlers<number>,
  attention: new Set() as Handlers<boolean>,
}

const INPUT_EVENTS = ['pointerdown', 'pointermove', 'keydown', 'wheel'] as const

const state = {
  started: false,
  foreground: true,
  backgroundSince: null as number | null,
  lastInput: 0,
  attentive: true,
  nextTick: 0,
  interval: null as ReturnType<typeof setInterval> | null,
  stopFocus: null as (() => void) | null,
}

function call<T>(set: Handlers<T>, value: T, kind: string): void {
  for (const handler of [...set]) {
    try {
      handler(value)
    } catch (error) {
      console.error(`[lifecycle] ${kind} handler error`, error)
    }
  }
}

function documentVisible(): boolean {
  return typeof document === 'undefined' || document.visibilityState !== 'hidden'
}

export function isForeground(): boolean {
  return documentVisible() && windowFocusSource().isWindowFocused()
}

export function isAttentive(): boolean {
  return Date.now() - state.lastInput < ATTENTION_WINDOW_MS
}

export function isEngaged(): boolean {
  return isForeground() && isAttentive()
}

export function isDesktopBackground(): boolean {
  return isDesktop() && !isForeground()
}

function reevaluateAttention(): void {
  const now = isAttentive()
  if (now === state.attentive) return
  state.attentive = now
  call(handlers.attention, now, 'attention')
}

function enterForeground(source: ForegroundEvent['source']): void {
  if (state.foreground) return
  state.foreground = true
  const awayMs = state.backgroundSince === null ? 0 : Date.now() - state.backgroundSince
  state.backgroundSince = null
  state.lastInput = Date.now()
  reevaluateAttention()
  call(handlers.foreground, { awayMs, source }, 'foreground')
}

function enterBackground(source: BackgroundEvent['source']): void {
  if (!state.foreground) return
  state.foreground = false
  state.backgroundSince = Date.now()
  reevaluateAttention()
  call(handlers.background, { source, immediate: false }, 'background')
}

function evaluate(source: ForegroundEvent['source']): void {
  if (isForeground()) enterForeground(source)
  else enterBackground(source)
}

const onVisibility = () => evaluate('visibility')
const onFocusChange = () => evaluate('window-focus')

function onInput(): void {
  const idle = Date.now() - state.lastInput >= ATTENTION_WINDOW_MS
  state.lastInput = Date.now()
  if (idle) reevaluateAttention()
}

function tick(): void {
  const now = Date.now()
  const lateness = now - state.nextTick
  state.nextTick = now + TICK_MS
  if (lateness >= WAKE_THRESHOLD_MS) call(handlers.wake, lateness, 'wake')
  reevaluateAttention()
}

export function startLifecycle(): void {
  if (state.started) return
  state.started = true
  const now = Date.now()
  state.foreground = true
  state.attentive = true
  state.lastInput = now
  state.backgroundSince = null
  state.nextTick = now + TICK_MS
  state.interval = setInterval(tick, TICK_MS)
  document.addEventListener('visibilitychange', onVisibility)
  for (const name of INPUT_EVENTS) document.addEventListener(name, onInput, { capture: true, passive: true })
  if (isDesktop()) {
    const focus = windowFocusSource()
    void Promise.resolve(focus.start()).catch(() => undefined)
    state.stopFocus = focus.onWindowFocusChange(onFocusChange)
  }
}

export function stopLifecycle(): void {
  if (!state.started) return
  state.started = false
  if (state.interval) clearInterval(state.interval)
  state.interval = null
  document.removeEventListener('visibilitychange', onVisibility)
  for (const name of INPUT_EVENTS) document.removeEventListener(name, onInput, { capture: true })
  state.stopFocus?.()
  state.stopFocus = null
}

function register<T>(set: Handlers<T>, handler: (value: T) => void): () => void {
  set.add(handler)
  startLifecycle()
  return () => set.delete(handler)
}

export const onForeground = (handler: (event: ForegroundEvent) => void) => register(handlers.foreground, handler)
export const onBackground = (handler: (event: BackgroundEvent) => void) => register(handlers.background, handler)
export const onWake = (handler: (gapMs: number) => void) => register(handlers.wake, handler)
export const onAttentionChange = (handler: (attentive: boolean) => void) => register(handlers.attention, handler)
