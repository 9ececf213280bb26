// The user's own indicators: "start" at once and again every few seconds while it runs, "stop" when
// it ends. Sent only while the socket is open; a signal is never worth queueing.
import { sendIfOpen } from '@/services/socket/teamSocket'
import type { ActivityKind } from './activityRules'

export const SIGNAL_REPEAT_MS = 4000
export const TYPING_IDLE_MS = 5000

type Timer = ReturnType<typeof setTimeout>

interface RunningSignal {
  repeat: ReturnType<typeof setInterval>
  idle: Timer | null
  /** Typing only: a key came since the last "start", so the next repeat is due. */
  keyed: boolean
}

const running = new Map<string, RunningSignal>()
const uploads = new Map<string, Set<string>>()

const keyOf = (kind: ActivityKind, channel: string) => `${channel}|${kind}`

function send(channel: string, kind: ActivityKind, state: 'start' | 'stop'): void {
  sendIfOpen({ type: 'activity', payload: { channel_id: channel, kind, state } })
}

function start(kind: ActivityKind, channel: string): RunningSignal | null {
  if (!channel) return null
  const key = keyOf(kind, channel)
  const held = running.get(key)
  if (held) return held
  send(channel, kind, 'start')
  const signal: RunningSignal = { repeat: setInterval(() => repeat(signal, kind, channel), SIGNAL_REPEAT_MS), idle: null, keyed: false }
  running.set(key, signal)
  return signal
}

// Typing repeats only while keys keep coming: one key is one "start", then its "stop".
function repeat(signal: RunningSignal, kind: ActivityKind, channel: string): void {
  if (kind === 'typing' && !signal.keyed) return
  signal.keyed = false
  send(channel, kind, 'start')
}

function clearTimers(signal: RunningSignal): void {
  clearInterval(signal.repeat)
  if (signal.idle) clearTimeout(signal.idle)
}

export function stopSignal(kind: ActivityKind, channel: string): void {
  const key = keyOf(kind, channel)
  const signal = running.get(key)
  if (!signal) return
  clearTimers(signal)
  running.delete(key)
  send(channel, kind, 'stop')
}

/** Each keystroke: typing runs, and stops after a pause without keys. */
export function signalTyping(channel: string): void {
  const wasRunning = running.has(keyOf('typing', channel))
  const signal = start('typing', channel)
  if (!signal) return
  if (wasRunning) signal.keyed = true
  if (signal.idle) clearTimeout(signal.idle)
  signal.idle = setTimeout(() => stopSignal('typing', channel), TYPING_IDLE_MS)
}

export const startVoicing = (channel: string) => void start('voicing', channel)
export const stopVoicing = (channel: string) => stopSignal('voicing', channel)

export function startSending(channel: string, upload: string): void {
  if (!channel) return
  const set = uploads.get(channel) ?? new Set<string>()
  set.add(upload)
  uploads.set(channel, set)
  start('sending', channel)
}

export function stopSending(channel: string, upload: string): void {
  const set = uploads.get(channel)
  if (!set?.delete(upload)) return
  if (set.size > 0) return
  uploads.delete(channel)
  stopSignal('sending', channel)
}

/** Leaving the chat screen: every running signal ends with its "stop". */
export function stopAllSignals(): void {
  for (const key of [...running.keys()]) {
    const [channel, kind] = key.split('|') as [string, ActivityKind]
    stopSignal(kind, channel)
  }
  uploads.clear()
}

/** Sign-out and team switch: everything forgotten, nothing sent. */
export function resetSignals(): void {
  for (const signal of running.values()) clearTimers(signal)
  running.clear()
  uploads.clear()
}
