// A channel holds at most one hole in its history. Before another one is marked, the messages below
// the old hole go, so two stretches with missing messages between them never look joined.
import { changeList } from './listChanges'
import type { ChannelState } from './messageModel'
import { lowerBound } from './messageOrder'

export function dropIslandBelow(state: ChannelState, afterSeq: number): void {
  changeList(state.messages, (list) => {
    const end = lowerBound(list, afterSeq + 1)
    if (end > 0) list.splice(0, end)
  })
  state.gap = null
  // What was dropped is still on the service.
  state.hasMoreHistory = true
}
