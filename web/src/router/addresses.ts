import type { LocationQueryRaw } from 'vue-router'
import { P } from './routePatterns'

const DM_ADDRESS = /^\/dm\/[0-9a-fA-F-]{36}$/

let rememberedChatOrigin: string | null = null
let rememberedBoardOrigin: string | null = null

export function chatPath(channel?: string | null, direct = false): string {
  if (direct && channel) return `/dm/${channel}`
  return channel ? `/chats/${channel}` : '/chats'
}

export function isChatPath(path: string): boolean {
  return path === '/chats' || path.startsWith('/chats/') || DM_ADDRESS.test(path)
}

export const threadPath = (root: string) => `/chat/thread/${root}`
export const draftDirectPath = (user: string) => `/dm/new/${user}`
export const boardPath = (board: string) => `/board/${board}`

export function rememberChatOrigin(path: string): void {
  rememberedChatOrigin = path || null
}

export function forgetChatOrigin(): void {
  rememberedChatOrigin = null
}

export function chatOrigin(direct = false): string {
  return rememberedChatOrigin ?? (direct ? P.dm : P.home)
}

/** An empty path forgets the origin. */
export function rememberBoardOrigin(path: string): void {
  rememberedBoardOrigin = path || null
}

export function boardOrigin(): string {
  return rememberedBoardOrigin ?? P.boards
}

export interface AddressTarget {
  path: string
  query?: LocationQueryRaw
}

export function boardCardRoute(board: string, card?: string | null, comment?: string | null): AddressTarget {
  if (!card) return { path: boardPath(board) }
  return { path: boardPath(board), query: comment ? { card, comment } : { card } }
}

export interface NavigationTarget {
  channelId?: string | null
  messageId?: string | null
  threadRootId?: string | null
  isDirect?: boolean | null
}

export function targetRoute(target: NavigationTarget): { path: string; query: LocationQueryRaw } {
  const query: LocationQueryRaw = {}
  if (target.threadRootId) {
    if (target.channelId) query.channel = target.channelId
    if (target.messageId) query.message = target.messageId
    return { path: threadPath(target.threadRootId), query }
  }
  if (target.messageId) query.message = target.messageId
  return { path: chatPath(target.channelId, !!target.isDirect), query }
}
