// Call sounds (looped ringtone and ringback) and the notification-sound catalogue. On the desktop
// the catalogue only keeps its preference: the notification service plays the desktop's own sound.
import { getPref, setPref } from '@/services/storage/keyValueStore'
import { PREF } from '@/services/storage/preferenceKeys'

export type RingKind = 'incoming' | 'outgoing'

export const RING_FILES: Record<RingKind, string> = {
  incoming: '/sounds/ringtone.wav',
  outgoing: '/sounds/ringback.wav',
}

export const NOTIFICATION_SOUNDS = [
  'default', 'chime', 'marimba', 'ping', 'pluck', 'harp', 'chord', 'vibe',
  'soft', 'calm', 'bloop', 'sparkle', 'tap', 'beep', 'synth', 'alert',
] as const
export type NotificationSound = (typeof NOTIFICATION_SOUNDS)[number]

export function soundFile(sound: NotificationSound): string | null {
  return sound === 'default' ? null : `/sounds/${sound}.wav`
}

function isKnownSound(value: string | null): value is NotificationSound {
  return (NOTIFICATION_SOUNDS as readonly string[]).includes(value ?? '')
}

let ringPlayer: HTMLAudioElement | null = null
let previewPlayer: HTMLAudioElement | null = null
let chosenSound: NotificationSound = 'default'

function play(player: HTMLAudioElement, what: string): void {
  // A refused playback does not stop the call; the log tells why a ring was silent.
  Promise.resolve(player.play()).catch((error) => console.warn(`[sound] ${what} did not play`, String(error)))
}

export function startRing(kind: RingKind): void {
  stopRing()
  const player = new Audio(RING_FILES[kind])
  player.loop = true
  ringPlayer = player
  play(player, kind === 'incoming' ? 'ringtone' : 'ringback')
}

export function stopRing(): void {
  if (!ringPlayer) return
  ringPlayer.pause()
  ringPlayer = null
}

export function isRinging(): boolean {
  return ringPlayer !== null
}

export async function loadNotificationSound(): Promise<void> {
  const stored = await getPref(PREF.notificationSound)
  chosenSound = isKnownSound(stored) ? stored : 'default'
}

export function notificationSound(): NotificationSound {
  return chosenSound
}

export async function setNotificationSound(sound: string): Promise<void> {
  if (!isKnownSound(sound)) return
  chosenSound = sound
  await setPref(PREF.notificationSound, sound)
}

export function previewSound(sound: NotificationSound): void {
  stopPreview()
  const file = soundFile(sound)
  if (!file) return
  previewPlayer = new Audio(file)
  play(previewPlayer, 'preview')
}

export function stopPreview(): void {
  if (!previewPlayer) return
  previewPlayer.pause()
  previewPlayer.currentTime = 0
  previewPlayer = null
}
