// The open message menu of a screen: which message, where, and which view.
import { computed, nextTick, reactive } from 'vue'

export type MenuView = 'menu' | 'reactions' | 'readers'

export interface MenuRequest {
  id: string
  anchor?: HTMLElement | null
  point?: { x: number; y: number } | null
  selection?: string | null
}

export interface MenuState {
  visible: boolean
  messageId: string | null
  anchorEl: HTMLElement | null
  point: { x: number; y: number } | null
  selection: string | null
  view: MenuView
}

const closed = (): MenuState => ({ visible: false, messageId: null, anchorEl: null, point: null, selection: null, view: 'menu' })

export function messageMenu<M>(lookup: (id: string) => M | null | undefined) {
  const contextMenu = reactive<MenuState>(closed())
  const contextMessage = computed(() => (contextMenu.messageId ? (lookup(contextMenu.messageId) ?? null) : null))

  function show(request: MenuRequest, view: MenuView) {
    Object.assign(contextMenu, {
      visible: true,
      messageId: request.id,
      anchorEl: request.anchor ?? null,
      point: request.point ?? null,
      selection: request.selection ?? null,
      view,
    })
  }

  function open(request: MenuRequest, view: MenuView) {
    if (!contextMenu.visible) return show(request, view)
    // Never let an open menu jump to another message: close, then open on the next render.
    closeContextMenu()
    void nextTick(() => show(request, view))
  }

  function closeContextMenu() {
    Object.assign(contextMenu, closed())
  }

  return {
    contextMenu,
    contextMessage,
    openContextMenu: (request: MenuRequest, view: MenuView = 'menu') => open(request, view),
    closeContextMenu,
    openReactionUsers: (request: MenuRequest) => open(request, 'reactions'),
    openReaders: (request: MenuRequest) => open(request, 'readers'),
  }
}
