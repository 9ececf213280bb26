// The current team's channels and direct conversations, the active and files-view channels, the
// draft of a new direct conversation, and channel member lists.
import { defineStore } from 'pinia'
import { computed, ref, shallowRef } from 'vue'
import { apiGet } from '@/services/api'
import type { ServerFrame } from '@/services/socket/socketFrames'
import { storageKeys } from '@/services/storage/storageKeys'
import { createRequestGeneration, type RequestTicket } from '@/utils/requestGeneration'
import { useActivityStore } from './activity'
import { useAuthStore } from './auth'
import { plugAuthPeers } from './authPeers'
import { archivedOf, defaultChannelIdOf, directsOf, hiddenDirectsOf, pinnedOf, roomsOf, switchableOf } from './channelLists'
import { channelChanges } from './channelChanges'
import type { ChannelContext, DraftPeer } from './channelContext'
import { channelDirects } from './channelDirects'
import { channelSelection } from './channelSelection'
import { withCallUpdate, withLastMessage, withLastMessageRead } from './channelNotes'
import { acceptChannels, type Channel, type ChannelMember } from './channelRecords'
import { chatPeers } from './chatPeers'
import { ignoreFrame, sharedFrameListener } from './frameSubscription'
import { isFilledText, loadErrorText, signedInUserId, teamPath, writePref, type Json } from './storeSupport'
import { useUnreadStore } from './unread'
import { useWorkspacesStore } from './workspaces'

export type { DraftPeer }

export const useChannelsStore = defineStore('channels', () => {
  // Shallow: the list is replaced or its records swapped whole, never changed in place.
  const channels = shallowRef<Channel[]>([])
  const membersByChannel = ref<Record<string, ChannelMember[]>>({})
  const activeChannelId = ref('')
  const filesChannelId = ref('')
  const loading = ref(false)
  const error = ref('')
  const ready = ref(false)
  const directsReady = ref(false)
  const draftPeer = ref<DraftPeer | null>(null)
  let directsLoad: Promise<void> | null = null

  const currentTeam = () => useWorkspacesStore().currentId
  const answers = createRequestGeneration(currentTeam)
  /** The answer was asked for this team, which is still current, and no reset came since. */
  const fresh = (ticket: RequestTicket<string>, team: string) => ticket.isCurrent() && ticket.scope === team

  const isDraftDirect = computed(() => draftPeer.value !== null)
  const active = computed(() => byId(activeChannelId.value))
  const activeName = computed(() => {
    if (draftPeer.value) return draftPeer.value.display_name
    const c = active.value
    if (!c) return ''
    return c.kind === 'direct' ? (c.peer?.display_name ?? '') : c.name
  })
  const isActiveArchived = computed(() => active.value?.is_archived === true)
  const isActiveDirectPeerRemoved = computed(() => {
    if (draftPeer.value) return draftPeer.value.is_active === false
    return active.value?.kind === 'direct' && active.value.peer?.is_active === false
  })
  const isActiveAdmin = computed(() => active.value?.role === 'admin')
  const isActiveAnnouncement = computed(() => active.value?.kind === 'announcement')
  const canAnnounceInActive = computed(() => isActiveAdmin.value || useAuthStore().isTeamAdmin)
  const canReplyInActiveThread = computed(() => !isActiveArchived.value && !isActiveDirectPeerRemoved.value)
  const canPostInActive = computed(
    () => canReplyInActiveThread.value && (!isActiveAnnouncement.value || canAnnounceInActive.value),
  )
  const rooms = computed(() => roomsOf(channels.value))
  const defaultChannelId = computed(() => defaultChannelIdOf(rooms.value))
  const switchable = computed(() => switchableOf(rooms.value))
  const pinned = computed(() => pinnedOf(rooms.value))
  const archived = computed(() => archivedOf(rooms.value))
  const directs = computed(() => directsOf(channels.value))
  const hiddenDirects = computed(() => hiddenDirectsOf(channels.value))

  const byIdIndex = computed(() => new Map(channels.value.map((c) => [c.id, c])))
  function byId(id: string): Channel | null {
    return (id && byIdIndex.value.get(id)) || null
  }

  function pathFor(id?: string | null): string {
    if (!id) return '/chats'
    return byId(id)?.kind === 'direct' ? `/dm/${id}` : `/chats/${id}`
  }

  const isMemberOf = (id: string) => {
    const c = byId(id)
    return !!c && c.is_member !== false
  }

  async function storeList(team: string): Promise<void> {
    const user = signedInUserId()
    if (user && team) await writePref(storageKeys.channels(team, user), JSON.stringify(channels.value))
  }

  function replace(id: string, next: Channel): void {
    channels.value = channels.value.map((c) => (c.id === id ? next : c))
  }

  function change(id: string, edit: (c: Channel) => Channel | null): boolean {
    const held = byId(id)
    const next = held && edit(held)
    if (!next) return false
    replace(id, next)
    return true
  }

  async function refreshUnread(team: string, ticket: RequestTicket<string>): Promise<void> {
    const unread = useUnreadStore()
    await unread.load(team)
    if (fresh(ticket, team)) unread.hydrate(channels.value)
  }

  // ---- loading ---------------------------------------------------------------------------------

  async function loadChannels(team: string, options: { background?: boolean } = {}): Promise<void> {
    if (!team) return
    const background = options.background === true
    const ticket = answers.begin()
    if (!background) {
      loading.value = true
      error.value = ''
    }
    try {
      const answer = await apiGet(`${teamPath(team)}/channels`)
      if (!fresh(ticket, team)) return
      // Directs come only from their own list, so a room list that carries one never doubles it.
      const roomList = acceptChannels(answer, team, '/channels').filter((c) => c.kind !== 'direct')
      channels.value = [...channels.value.filter((c) => c.kind === 'direct'), ...roomList]
      ready.value = true
      loadDirects(team).catch(() => undefined)
      void storeList(team)
      await refreshUnread(team, ticket)
      if (!fresh(ticket, team)) return
      checkSelection(team, 'active')
      checkSelection(team, 'files')
    } catch (failure) {
      if (!background && fresh(ticket, team)) error.value = loadErrorText(failure)
      throw failure
    } finally {
      if (!background && fresh(ticket, team)) loading.value = false
    }
  }

  function loadDirects(team: string): Promise<void> {
    if (directsLoad) return directsLoad
    const ticket = answers.begin()
    const running = (async () => {
      const answer = await apiGet(`${teamPath(team)}/dms`)
      if (!fresh(ticket, team)) return
      const directList = acceptChannels(answer, team, '/dms').filter((c) => c.kind === 'direct')
      channels.value = [...channels.value.filter((c) => c.kind !== 'direct'), ...directList]
      directsReady.value = true
      void storeList(team)
      await refreshUnread(team, ticket)
    })()
    directsLoad = running
    const settle = () => {
      if (directsLoad === running) directsLoad = null
    }
    running.then(settle, settle)
    return running
  }

  async function ensureDirects(team: string): Promise<void> {
    if (directsReady.value) return
    await (directsLoad ?? loadDirects(team))
  }

  // ---- people and notes from the chat store ----------------------------------------------------

  const noteLastMessage = (channel: string, message: Json) => change(channel, (c) => withLastMessage(c, message))
  const noteLastMessageRead = (channel: string, messageId: string, readerId: string) =>
    change(channel, (c) => withLastMessageRead(c, messageId, readerId))
  const noteCallUpdate = (channel: string, call: Json) => change(channel, (c) => withCallUpdate(c, call))
  const noteAutoDelete = (channel: string, seconds: number | null) =>
    change(channel, (c) => (c.auto_delete_secs === seconds ? null : { ...c, auto_delete_secs: seconds }))

  function forgetChannel(id: string): void {
    channels.value = channels.value.filter((c) => c.id !== id)
    if (id in membersByChannel.value) delete membersByChannel.value[id]
    useUnreadStore().forget(id)
  }

  async function switchToDefaultIfActive(team: string, id: string): Promise<void> {
    if (activeChannelId.value !== id) return
    activeChannelId.value = ''
    await switchChannel(team, defaultChannelId.value)
  }

  /** The user is out of the channel (left, removed or deleted): nothing of it stays, in memory or cache. */
  async function dropLeftChannel(team: string, id: string): Promise<void> {
    chatPeers.dropChannel(id)
    forgetChannel(id)
    void storeList(team)
    useActivityStore().forgetChannel(id)
    await switchToDefaultIfActive(team, id)
  }

  const ctx: ChannelContext = {
    channels,
    membersByChannel,
    activeChannelId,
    filesChannelId,
    draftPeer,
    ready,
    directsReady,
    defaultChannelId,
    currentTeam,
    byId,
    isMemberOf,
    replace,
    storeList,
    refreshUnread,
    ensureDirects,
    forgetChannel,
    switchToDefaultIfActive,
    dropLeftChannel,
    answers,
    fresh,
  }
  const selection = channelSelection(ctx)
  const { checkSelection, switchChannel } = selection
  const directConversations = channelDirects(ctx, switchChannel)
  const changes = channelChanges(ctx)

  // ---- socket ----------------------------------------------------------------------------------

  async function onMembershipChanged(payload: Json): Promise<void> {
    const channel = payload.channel_id
    if (!isFilledText(channel)) return ignoreFrame('channel_membership_changed', 'no channel')
    const team = currentTeam()
    if (!team) return
    if (payload.user_id !== signedInUserId()) {
      if (membersByChannel.value[channel]) await changes.loadMembers(team, channel).catch(() => undefined)
      return
    }
    if (payload.action === 'removed') {
      await dropLeftChannel(team, channel)
      return
    }
    await loadChannels(team, { background: true }).catch(() => undefined)
    chatPeers.resetMessages(channel)
  }

  const subscribe = sharedFrameListener((frame: ServerFrame) => {
    if (frame.type === 'channel_membership_changed') void onMembershipChanged(frame.payload)
  })

  function reset(): void {
    answers.invalidate()
    directsLoad = null
    channels.value = []
    membersByChannel.value = {}
    activeChannelId.value = ''
    filesChannelId.value = ''
    loading.value = false
    error.value = ''
    ready.value = false
    directsReady.value = false
    draftPeer.value = null
  }

  return {
    channels,
    membersByChannel,
    activeChannelId,
    filesChannelId,
    loading,
    error,
    ready,
    directsReady,
    draftPeer,
    isDraftDirect,
    active,
    activeName,
    isActiveArchived,
    isActiveDirectPeerRemoved,
    isActiveAdmin,
    isActiveAnnouncement,
    canAnnounceInActive,
    canReplyInActiveThread,
    canPostInActive,
    rooms,
    defaultChannelId,
    switchable,
    pinned,
    archived,
    directs,
    hiddenDirects,
    byId,
    pathFor,
    loadChannels,
    loadDirects,
    ensureDirects,
    ...directConversations,
    restoreOffline: selection.restoreOffline,
    restoreActive: selection.restoreActive,
    switchChannel,
    restoreFilesChannel: selection.restoreFilesChannel,
    setFilesChannel: selection.setFilesChannel,
    ...changes,
    noteLastMessage,
    noteLastMessageRead,
    noteCallUpdate,
    noteAutoDelete,
    subscribe,
    reset,
  }
})

plugAuthPeers({ resetTeamStores: () => useChannelsStore().reset() }, 'channels')
