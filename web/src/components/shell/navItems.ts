import { Folder, Inbox, Mail, MessageCircle, SquareKanban, User, type LucideIcon } from 'lucide-vue-next'

export interface NavItem {
  path: string
  icon: LucideIcon
  labelKey: string
}

export const navItems: readonly NavItem[] = [
  { path: '/home', icon: MessageCircle, labelKey: 'nav.home' },
  { path: '/dm', icon: Mail, labelKey: 'nav.dm' },
  { path: '/inbox', icon: Inbox, labelKey: 'nav.inbox' },
  { path: '/board', icon: SquareKanban, labelKey: 'nav.board' },
  { path: '/files', icon: Folder, labelKey: 'nav.files' },
  { path: '/account', icon: User, labelKey: 'nav.you' },
]
