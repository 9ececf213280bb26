// Who sees what in the details panels. The channel role decides; the team role does not count here.
import type { Channel } from '@/stores/channelRecords'

export type ChannelFacts = Pick<Channel, 'role' | 'is_default' | 'kind' | 'is_member'>

/** The default channel and the announcement channel: neither left nor deleted. */
export const isFixedChannel = (c: Pick<Channel, 'is_default' | 'kind'>) => c.is_default || c.kind === 'announcement'

export interface ChannelMenuRules {
  /** The actions button of the top bar. */
  actions: boolean
  lifetime: boolean
  edit: boolean
  archive: boolean
  /** The separator before leave and delete. */
  dangerSeparator: boolean
  leave: boolean
  delete: boolean
  /** The Notifications tile. */
  notifications: boolean
  /** The Members tile spans both columns. */
  wideMembers: boolean
}

export function channelMenuRules(c: ChannelFacts): ChannelMenuRules {
  const admin = c.role === 'admin'
  const fixed = isFixedChannel(c)
  const member = c.is_member !== false
  // Only a member can leave; an admin's other items stand on their own.
  const leave = member && !fixed
  return {
    actions: admin || leave,
    lifetime: admin,
    edit: admin,
    archive: admin,
    dangerSeparator: admin && !fixed,
    leave,
    delete: admin && !fixed,
    notifications: member,
    wideMembers: !member,
  }
}

export interface Person {
  id: string
  display_name: string
  avatar_url?: string | null
  phone?: string | null
  role?: string | null
  is_active?: boolean
}

export interface DirectFacts {
  /** The `peer` property was given (a profile opened from a message or a list). */
  profile: boolean
  person: Person | null
  /** The direct conversation with the person, when one was found. */
  conversation: string
  userId: string
}

export interface DirectRules {
  removed: boolean
  removedProfile: boolean
  mayMessage: boolean
  hasConversation: boolean
  mayCall: boolean
  sharedContent: boolean
  contact: boolean
}

export function directRules(f: DirectFacts): DirectRules {
  const removed = f.person?.is_active === false
  const removedProfile = f.profile && removed
  const mayMessage = !!f.person && !removed && f.person.id !== f.userId
  return {
    removed,
    removedProfile,
    mayMessage,
    hasConversation: !!f.conversation && !removed,
    mayCall: mayMessage && !!f.conversation,
    sharedContent: !removedProfile && (f.profile || !!f.conversation),
    contact: !!f.person && !removedProfile,
  }
}
