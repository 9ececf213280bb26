// Route patterns exactly as the router matches them; the route tree and hooks compare against these.
export const P = {
  login: '/',
  home: '/home',
  dm: '/dm',
  dmSearch: '/dm/search',
  dmHidden: '/dm/hidden',
  dmDraft: '/dm/new/:userId',
  dmChat: '/dm/:channelId([0-9a-fA-F-]{36})',
  inbox: '/inbox',
  search: '/search',
  chat: '/chats/:channelId?',
  thread: '/chat/thread/:rootId',
  account: '/account',
  accountPhoto: '/account/photo',
  settings: '/settings',
  members: '/settings/members',
  memberDetails: '/settings/members/:id',
  devices: '/settings/devices',
  files: '/files',
  boards: '/board',
  boardDetail: '/board/:boardId',
} as const

export type RoutePatternName = keyof typeof P
