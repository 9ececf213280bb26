// Whether the delete flow may go on to its confirmation, checked before asking the user.
import { isLocalId } from '@/stores/chat/messageModel'

export type DeleteGate = 'confirm' | 'too-old'

export function deleteGate(
  message: { id: string } | null,
  facts: { canModerate: boolean; withinWindow: boolean },
): DeleteGate {
  if (!message) return 'too-old'
  // Only this device holds it: discarding it has no window.
  if (isLocalId(message.id)) return 'confirm'
  // The service lets moderators delete at any age; the window binds a sender's own messages.
  if (facts.canModerate) return 'confirm'
  return facts.withinWindow ? 'confirm' : 'too-old'
}

/** The minutes the "too old" notice names. */
export const windowMinutes = (deleteWindowSecs: number) => Math.round(deleteWindowSecs / 60)
