import { P } from './routePatterns'

export type ScreenName =
  | 'LoginView'
  | 'HomeView'
  | 'DirectMessageView'
  | 'SearchDirectMessageView'
  | 'HiddenDirectMessagesView'
  | 'ChatView'
  | 'InboxView'
  | 'SearchView'
  | 'ThreadView'
  | 'AccountView'
  | 'ProfilePhotoView'
  | 'SettingsView'
  | 'MembersView'
  | 'MemberDetailsView'
  | 'DevicesView'
  | 'FilesView'
  | 'BoardsView'
  | 'BoardDetailView'

export interface RouteEntry {
  path: string
  screen: ScreenName
}

/** The twenty routes, unnamed; each screen is a component of the same name under src/screens. */
export const routeTable: readonly RouteEntry[] = [
  { path: P.login, screen: 'LoginView' },
  { path: P.home, screen: 'HomeView' },
  { path: P.dm, screen: 'DirectMessageView' },
  { path: P.dmSearch, screen: 'SearchDirectMessageView' },
  { path: P.dmHidden, screen: 'HiddenDirectMessagesView' },
  { path: P.dmDraft, screen: 'ChatView' },
  { path: P.dmChat, screen: 'ChatView' },
  { path: P.inbox, screen: 'InboxView' },
  { path: P.search, screen: 'SearchView' },
  { path: P.chat, screen: 'ChatView' },
  { path: P.thread, screen: 'ThreadView' },
  { path: P.account, screen: 'AccountView' },
  { path: P.accountPhoto, screen: 'ProfilePhotoView' },
  { path: P.settings, screen: 'SettingsView' },
  { path: P.members, screen: 'MembersView' },
  { path: P.memberDetails, screen: 'MemberDetailsView' },
  { path: P.devices, screen: 'DevicesView' },
  { path: P.files, screen: 'FilesView' },
  { path: P.boards, screen: 'BoardsView' },
  { path: P.boardDetail, screen: 'BoardDetailView' },
]
