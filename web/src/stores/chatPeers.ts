// The calls the team stores make into the chat store, which plugs itself in here; until then a step
// does nothing. Kept apart so the chat store can read the team stores without a loop of imports.

export interface ChatPeers {
  /** Drops every message held for the channel. */
  dropChannel(channel: string): void
  /** Forgets the channel's messages so the next open loads them again. */
  resetMessages(channel: string): void
}

const peers: ChatPeers = {
  dropChannel: () => undefined,
  resetMessages: () => undefined,
}

export const chatPeers: Readonly<ChatPeers> = peers

export function plugChatPeers(next: Partial<ChatPeers>): void {
  Object.assign(peers, next)
}
