// Participants as a leg reports them, for the call tests: a remote one by default, the user's own with isLocal.
import type { CallParticipant } from '../callLegTypes'

export function callParticipant(identity: string, fields: Partial<CallParticipant> = {}): CallParticipant {
  const userId = identity.split(':')[0]
  return {
    identity,
    userId,
    name: userId.toUpperCase(),
    isLocal: false,
    micEnabled: true,
    cameraEnabled: false,
    speaking: false,
    quality: 3,
    screenShareEnabled: false,
    videoTrack: null,
    screenTrack: null,
    ...fields,
  }
}
