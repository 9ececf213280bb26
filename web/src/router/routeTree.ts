import type { RouteLocationNormalizedLoaded } from 'vue-router'
import { P } from './routePatterns'

const MAX_STEPS = 10

const PARENTS: Readonly<Record<string, string>> = {
  [P.dm]: P.home,
  [P.dmSearch]: P.dm,
  [P.dmHidden]: P.dm,
  [P.dmDraft]: P.dm,
  [P.dmChat]: P.dm,
  [P.inbox]: P.home,
  [P.search]: P.home,
  [P.chat]: P.home,
  [P.thread]: P.chat,
  [P.account]: P.home,
  [P.accountPhoto]: P.account,
  [P.settings]: P.account,
  [P.members]: P.account,
  [P.memberDetails]: P.members,
  [P.devices]: P.account,
  [P.files]: P.home,
  [P.boards]: P.home,
  [P.boardDetail]: P.boards,
}

export const TAB_ROOTS: readonly string[] = [P.home, P.dm, P.inbox, P.boards, P.files, P.account]
export const LIST_TABS: readonly string[] = [P.home, P.dm, P.inbox, P.boards]
export const MENU_ENTRIES: readonly string[] = [P.settings, P.members, P.devices]

export type TransitionDirection = 'forward' | 'back' | 'none'

export function routeParent(pattern: string): string | null {
  return PARENTS[pattern] ?? null
}

export function isTabRoot(pattern: string): boolean {
  return TAB_ROOTS.includes(pattern)
}

export function isListTab(pattern: string): boolean {
  return LIST_TABS.includes(pattern)
}

export function routeDepth(pattern: string): number {
  if (isTabRoot(pattern)) return 0
  let depth = 0
  let current = pattern
  while (depth < MAX_STEPS) {
    const parent = routeParent(current)
    if (!parent) break
    depth++
    if (isTabRoot(parent)) break
    current = parent
  }
  return depth
}

export function transitionDirection(to: string, from: string): TransitionDirection {
  if (to === from || (isTabRoot(to) && isTabRoot(from))) return 'none'
  const toDepth = routeDepth(to)
  const fromDepth = routeDepth(from)
  if (toDepth > fromDepth) return 'forward'
  if (toDepth < fromDepth) return 'back'
  return 'none'
}

/** The pattern itself and its ancestors, at most MAX_STEPS parent steps up. */
function lineage(pattern: string): string[] {
  const chain = [pattern]
  let current = pattern
  for (let step = 0; step < MAX_STEPS; step++) {
    const parent = routeParent(current)
    if (!parent) break
    chain.push(parent)
    current = parent
  }
  return chain
}

export function tabRootOf(pattern: string): string {
  return lineage(pattern).find(isTabRoot) ?? P.home
}

/** Channel chats and threads belong to no fixed tab: the remembered chat origin decides. */
export function listTabOf(pattern: string): string | null {
  for (const step of lineage(pattern)) {
    if (step === P.chat) return null
    if (isTabRoot(step)) return step
  }
  return null
}

export function isFilesRoute(pattern: string): boolean {
  return listTabOf(pattern) === P.files
}

export function menuTabOf(pattern: string): string | null {
  return listTabOf(pattern) === P.account ? P.account : null
}

export function menuTabLanding(tab: string): string | null {
  return tab === P.account ? P.settings : null
}

export function showsPanePlaceholder(pattern: string): boolean {
  return isListTab(pattern) || pattern === P.account
}

export function menuEntryOf(pattern: string): string | null {
  return lineage(pattern).find((step) => MENU_ENTRIES.includes(step)) ?? null
}

export function isMenuEntry(pattern: string): boolean {
  return menuEntryOf(pattern) === pattern
}

export function routePattern(route: Pick<RouteLocationNormalizedLoaded, 'matched' | 'path'>): string {
  const record = route.matched[route.matched.length - 1]
  return record ? record.path : route.path
}
