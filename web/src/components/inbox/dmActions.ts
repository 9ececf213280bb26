// What the actions sheet of a direct conversation offers.
import { pinnedMoves } from '@/components/home/homeSections'
import type { Channel } from '@/stores/channelRecords'

export type DmAction = 'pin' | 'unpin' | 'moveUp' | 'moveDown' | 'hide' | 'unhide'

/** Empty means the sheet does not open at all. Hiding is only for a peer whose account is gone. */
export function dmActions(channel: Channel, pinnedIndex: number, pinnedCount: number): DmAction[] {
  const hidden = !!channel.hidden_at
  const peerActive = channel.peer?.is_active !== false
  const actions: DmAction[] = []
  if (!hidden) {
    const pinned = !!channel.pinned_at
    actions.push(pinned ? 'unpin' : 'pin')
    const moves = pinnedMoves(pinned, pinnedIndex, pinnedCount)
    if (moves.up) actions.push('moveUp')
    if (moves.down) actions.push('moveDown')
  }
  if (!peerActive) actions.push(hidden ? 'unhide' : 'hide')
  return actions
}
