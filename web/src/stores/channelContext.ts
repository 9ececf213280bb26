// What the parts of the channels store share: its state, and the few steps every part uses.
import type { ComputedRef, Ref, ShallowRef } from 'vue'
import type { RequestGeneration, RequestTicket } from '@/utils/requestGeneration'
import type { Channel, ChannelMember, ChannelPeer } from './channelRecords'

export type DraftPeer = Pick<ChannelPeer, 'id' | 'display_name' | 'avatar_url' | 'is_active'>

export interface ChannelContext {
  channels: ShallowRef<Channel[]>
  membersByChannel: Ref<Record<string, ChannelMember[]>>
  activeChannelId: Ref<string>
  filesChannelId: Ref<string>
  draftPeer: Ref<DraftPeer | null>
  ready: Ref<boolean>
  directsReady: Ref<boolean>
  defaultChannelId: ComputedRef<string>
  currentTeam(): string
  byId(id: string): Channel | null
  /** Listed and not left. */
  isMemberOf(id: string): boolean
  replace(id: string, next: Channel): void
  storeList(team: string): Promise<void>
  /** Loads the team's read positions and counts the held channels. */
  refreshUnread(team: string, ticket: RequestTicket<string>): Promise<void>
  ensureDirects(team: string): Promise<void>
  forgetChannel(id: string): void
  switchToDefaultIfActive(team: string, id: string): Promise<void>
  /** The user is out of the channel: its record, messages, cached rows and activity go. */
  dropLeftChannel(team: string, id: string): Promise<void>
  answers: RequestGeneration<string>
  /** The answer was asked for this team, which is still current, and no reset came since. */
  fresh(ticket: RequestTicket<string>, team: string): boolean
}
