// What a call's media leg reports to the call store, and what the store asks of it.

/** A picture source that a tile attaches: a media track, or a painter that draws on canvases. */
export interface CanvasSource {
  readonly paintsCanvas: true
  attach(canvas: HTMLCanvasElement): void
  detach(canvas: HTMLCanvasElement): void
}
export type PictureSource = CanvasSource | MediaStreamTrack

export interface ParticipantView {
  identity: string
  userId: string
  name: string
  isLocal: boolean
  micEnabled: boolean
  cameraEnabled: boolean
  speaking: boolean
  quality: number
  screenShareEnabled: boolean
}

export interface CallParticipant extends ParticipantView {
  videoTrack: PictureSource | null
  screenTrack: PictureSource | null
}

export type LegState = 'connecting' | 'connected' | 'reconnecting' | 'disconnected'

export const VIDEO_PROFILES = ['audioOnly', 'veryLow', 'low', 'medium', 'high'] as const
export type VideoProfile = (typeof VIDEO_PROFILES)[number]
export const DEFAULT_PROFILE: VideoProfile = 'medium'

export interface LegCallbacks {
  onParticipants(list: CallParticipant[]): void
  onState(state: LegState): void
  onLocalQuality(quality: number): void
  onProfile(profile: VideoProfile): void
}

export interface CallLeg {
  openMicrophone(): Promise<void>
  connect(url: string, token: string): Promise<void>
  setMicEnabled(on: boolean): Promise<void>
  setCameraEnabled(on: boolean): Promise<void>
  switchCamera(): Promise<void>
  setScreenShareEnabled(on: boolean): Promise<void>
  setPreferAudioOnly(on: boolean): void
  close(): void
}

export type LegFactory = (callbacks: LegCallbacks) => CallLeg

export function isCanvasSource(source: PictureSource | null | undefined): source is CanvasSource {
  return !!source && (source as CanvasSource).paintsCanvas === true
}

/** The user id of a media identity ("user:device"). */
export function userIdOf(identity: string): string {
  const colon = identity.indexOf(':')
  return colon < 0 ? identity : identity.slice(0, colon)
}
