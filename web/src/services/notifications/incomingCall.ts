// What an incoming call does on the desktop: ring, raise the window, and a silent notification
// while the window is in the background; and this run's call device identifier.
import { isDesktopBackground } from '@/services/lifecycle/lifecycle'
import { notifyIncomingCall, raiseWindow, settleAttention } from './desktopNotifications'
import { startRing, stopRing } from './soundPlayer'

export const DIRECT_RING_MS = 45_000
export const GROUP_RING_MS = 30_000

export type StopReason = 'remote' | 'unanswered' | 'answered' | 'elsewhere' | 'local'

export interface RingingCall {
  id: string
  kind: string
  started_at: string
  is_group?: boolean
  caller?: { display_name?: string | null } | null
  channel_name?: string | null
}

export const callDeviceId = `${Date.now()}-${Math.random().toString(36).slice(2)}`

export function callerTitle(call: RingingCall, channelName?: string | null): string {
  const caller = call.caller?.display_name?.trim() ?? ''
  const channel = (channelName ?? call.channel_name ?? '').trim()
  return call.is_group && channel ? [caller, channel].filter(Boolean).join(' · ') : caller
}

/** The end of the ring window in ms since the epoch. */
export function ringEnd(call: RingingCall, endsAt?: string | number | null): number {
  if (endsAt !== undefined && endsAt !== null && endsAt !== '') {
    const given = typeof endsAt === 'number' ? endsAt : Date.parse(endsAt)
    if (Number.isFinite(given)) return given
  }
  return Date.parse(call.started_at) + DIRECT_RING_MS
}

export async function ringIncoming(call: RingingCall, endsAt?: string | number | null, channelName?: string | null): Promise<void> {
  const remaining = ringEnd(call, endsAt) - Date.now()
  startRing('incoming')
  const background = isDesktopBackground()
  await raiseWindow()
  // A notification for a ring that is already over would only linger on the desktop.
  if (background && remaining > 0) {
    await notifyIncomingCall(callerTitle(call, channelName), call.kind === 'video', Math.max(0, remaining))
  }
}

export async function stopIncoming(_callId: string, _reason: StopReason = 'remote'): Promise<void> {
  stopRing()
  await settleAttention()
}

export function answerIncoming(callId: string): Promise<void> {
  return stopIncoming(callId, 'answered')
}

export function setRingback(on: boolean): void {
  if (on) startRing('outgoing')
  else stopRing()
}
