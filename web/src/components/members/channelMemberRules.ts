// What a channel admin may do to the other members; the viewer's channel role decides, never the team role.
import type { Channel } from '@/stores/channelRecords'

export interface MemberPermissions {
  /** A remove button on every other member's row. */
  manage: boolean
  /** An announcer toggle on every other member's row. */
  setRole: boolean
  /** The "Add members" action. */
  add: boolean
}

export function memberPermissions(c: Pick<Channel, 'role' | 'is_default' | 'kind'> | null): MemberPermissions {
  const admin = c?.role === 'admin'
  const announcement = c?.kind === 'announcement'
  return {
    manage: admin && !c?.is_default && !announcement,
    setRole: admin && announcement,
    add: admin && !announcement,
  }
}
