// The list view the sidebar holds for each tab; the same screens the tab routes render.
import { defineAsyncComponent, type Component } from 'vue'
import { P } from '@/router/routePatterns'
import type { ScreenName } from '@/router/routeTable'
import { screenLoader } from '@/router/screenLoaders'

const VIEWS: Record<string, ScreenName> = {
  [P.home]: 'HomeView',
  [P.dm]: 'DirectMessageView',
  [P.inbox]: 'InboxView',
  [P.boards]: 'BoardsView',
  [P.account]: 'AccountView',
}

const loaded = new Map<string, Component>()

export function sidebarView(tab: string): Component | null {
  const screen = VIEWS[tab]
  if (!screen) return null
  let view = loaded.get(tab)
  if (!view) {
    view = defineAsyncComponent(screenLoader(screen))
    loaded.set(tab, view)
  }
  return view
}
