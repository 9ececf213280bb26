// Which tab the rail shows active, which list the sidebar holds, and whether a rail click navigates.
import { P } from '@/router/routePatterns'
import { isListTab, isMenuEntry, listTabOf, menuTabOf } from '@/router/routeTree'

const CONVERSATIONS: readonly string[] = [P.chat, P.dmChat, P.dmDraft, P.thread]

/** The route's list tab; a route without one (a chat, "/files", the account screens) keeps the last. */
export function nextListTab(pattern: string, previous: string): string {
  const tab = listTabOf(pattern)
  return tab && isListTab(tab) ? tab : previous
}

export function sidebarTab(pattern: string, listTab: string): string {
  return menuTabOf(pattern) ?? listTab
}

export function activeRailItem(pattern: string, listTab: string): string {
  const root = listTabOf(pattern)
  return root === P.files || root === P.account ? root : listTab
}

export function isConversation(pattern: string): boolean {
  return CONVERSATIONS.includes(pattern)
}

/** False for the current route, its menu tab, and the list tab while a conversation stays open. */
export function railNavigates(path: string, currentPath: string, pattern: string, listTab: string): boolean {
  if (path === currentPath || path === menuTabOf(pattern)) return false
  return !(path === listTab && isConversation(pattern))
}

export function paneBacksOntoMenu(pattern: string): boolean {
  return isMenuEntry(pattern)
}

/** Ctrl+B / Cmd+B without Alt, outside inputs, text areas and editable elements. */
export function isSidebarShortcut(event: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'altKey'>): boolean {
  return (event.ctrlKey || event.metaKey) && !event.altKey && event.key.toLowerCase() === 'b'
}

export function isEditable(target: EventTarget | null): boolean {
  const element = target as HTMLElement | null
  if (!element || typeof element.tagName !== 'string') return false
  const tag = element.tagName.toLowerCase()
  return tag === 'input' || tag === 'textarea' || tag === 'select' || element.isContentEditable === true
}
