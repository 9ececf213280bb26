// The current team's channels and direct conversations, the active and files-view channels, the
// draft of a new direct conversation, and channel member lists.
import { defineStore } from 'pinia'
import { computed, ref, shallowRef } from 'vue'
import { apiGet, apiPost } from '@/services/api'
import type { ServerFrame } from '@/services/socket/socketFrames'
import { parseStoredList } from '@/services/storage/keyValueStore'
import { storageKeys } from '@/services/storage/storageKeys'
import { createRequestGeneration, type RequestTicket } from '@/utils/requestGeneration'
import { useActivityStore } from './activity'
import { useAuthStore } from './auth'
import { plugAuthPeers } from './authPeers'
import { archivedOf, defaultChannelIdOf, directsOf, hiddenDirectsOf, pinnedOf, roomsOf, switchableOf } from './channelLists'
import { channelChanges } from './channelChanges'
import { withCallUpdate, withLastMessage, withLastMessageRead, withPeer } from './channelNotes'
import {
  acceptChannels,
  channelRejection,
  isCachedChannel,
  normalizeChannel,
  type Channel,
  type ChannelMember,
  type ChannelPeer,
} from './channelRecords'
import { chatPeers } from './chatPeers'
import { ignoreFrame, sharedFrameListener } from './frameSubscription'
import { dropPref, isFilledText, isRecord, loadErrorText, readPref, signedInUserId, teamPath, writePref, type Json } from './storeSupport'
import { useUnreadStore } from './unread'
import { useWorkspacesStore } from './workspaces'

export type DraftPeer = Pick<ChannelPeer, 'id' | 'display_name' | 'avatar_url' | 'is_active'>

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

  /** A selection the user may no longer open falls back to the default channel, which is stored. */
  function checkSelection(team: string, which: 'active' | 'files'): void {
    const selected = which === 'active' ? activeChannelId : filesChannelId
    if (!selected.value || isMemberOf(selected.value)) return
    selected.value = defaultChannelId.value
    const user = signedInUserId()
    if (!user) return
    const key = which === 'active' ? storageKeys.activeChannel(team, user) : storageKeys.filesChannel(team, user)
    void (selected.value ? writePref(key, selected.value) : dropPref(key))
  }

  async function restoreOffline(team: string): Promise<void> {
    if (ready.value || !team) return
    const user = signedInUserId()
    if (!user) return
    const ticket = answers.begin()
    const [storedList, storedActive] = await Promise.all([
      readPref(storageKeys.channels(team, user)),
      readPref(storageKeys.activeChannel(team, user)),
    ])
    if (!fresh(ticket, team) || ready.value) return
    if (channels.value.length === 0) {
      const cached = parseStoredList(storedList)
        .filter((c) => isCachedChannel(c) && !channelRejection(c, team))
        .map((c) => normalizeChannel(c as Json))
      if (cached.length > 0) {
        channels.value = cached
        await refreshUnread(team, ticket)
        if (!fresh(ticket, team)) return
      }
    }
    if (activeChannelId.value || draftPeer.value) return
    const stored = storedActive ?? ''
    if (channels.value.length === 0) activeChannelId.value = stored
    else activeChannelId.value = stored && isMemberOf(stored) ? stored : defaultChannelId.value
  }

  async function restoreActive(team: string): Promise<void> {
    const user = signedInUserId()
    if (draftPeer.value || !team || !user) return
    const ticket = answers.begin()
    const stored = (await readPref(storageKeys.activeChannel(team, user))) ?? ''
    if (!fresh(ticket, team) || draftPeer.value) return
    const chosen = stored && isMemberOf(stored) ? stored : defaultChannelId.value
    if (chosen) activeChannelId.value = chosen
  }

  async function switchChannel(team: string, id: string): Promise<void> {
    if (!id || id === activeChannelId.value) return
    draftPeer.value = null
    activeChannelId.value = id
    const user = signedInUserId()
    if (user && team) await writePref(storageKeys.activeChannel(team, user), id)
  }

  async function restoreFilesChannel(team: string): Promise<void> {
    const user = signedInUserId()
    if (filesChannelId.value || !team || !user) return
    const ticket = answers.begin()
    const stored = (await readPref(storageKeys.filesChannel(team, user))) ?? ''
    if (!fresh(ticket, team) || filesChannelId.value) return
    if (channels.value.length === 0) filesChannelId.value = stored
    else filesChannelId.value = stored && isMemberOf(stored) ? stored : defaultChannelId.value
  }

  async function setFilesChannel(team: string, id: string): Promise<void> {
    if (!id || id === filesChannelId.value) return
    filesChannelId.value = id
    const user = signedInUserId()
    if (user && team) await writePref(storageKeys.filesChannel(team, user), id)
  }

  // ---- direct conversations --------------------------------------------------------------------

  function directByPeer(user: string): Channel | null {
    return channels.value.find((c) => c.kind === 'direct' && c.peer?.id === user) ?? null
  }

  async function findDirect(team: string, user: string): Promise<Channel | null> {
    const held = directByPeer(user)
    if (held || directsReady.value) return held
    await ensureDirects(team).catch(() => undefined)
    return directByPeer(user)
  }

  async function enterDirect(team: string, person: DraftPeer): Promise<string> {
    const existing = await findDirect(team, person.id)
    if (!existing) {
      startDirectDraft(person)
      return ''
    }
    draftPeer.value = null
    await switchChannel(team, existing.id).catch(() => undefined)
    return existing.id
  }

  function startDirectDraft(person: DraftPeer): void {
    draftPeer.value = { ...person }
    activeChannelId.value = ''
  }

  function clearDirectDraft(): void {
    draftPeer.value = null
  }

  async function ensureActiveChannel(): Promise<string> {
    const peer = draftPeer.value
    if (!peer) return activeChannelId.value
    const team = currentTeam()
    if (!team) return ''
    const ticket = answers.begin()
    const answer = await apiPost<{ channel?: unknown }>(`${teamPath(team)}/dms`, { user_id: peer.id })
    if (!fresh(ticket, team)) return ''
    const raw = isRecord(answer) ? answer.channel : null
    const why = channelRejection(raw, team)
    if (why) throw new Error(`[channels] the new conversation came back as ${why}`)
    const channel = normalizeChannel(raw as Json)
    channels.value = byId(channel.id)
      ? channels.value.map((c) => (c.id === channel.id ? channel : c))
      : [...channels.value, channel]
    draftPeer.value = null
    await switchChannel(team, channel.id)
    void storeList(team)
    return channel.id
  }

  // ---- people and notes from the chat store ----------------------------------------------------

  function changePeers(user: string, edit: Partial<ChannelPeer>): void {
    let changed = false
    const next = channels.value.map((c) => {
      const updated = withPeer(c, user, edit)
      if (updated) changed = true
      return updated ?? c
    })
    if (draftPeer.value?.id === user) draftPeer.value = { ...draftPeer.value, ...edit }
    if (changed) {
      channels.value = next
      void storeList(currentTeam())
    }
  }

  function changeMemberEntries(user: string, edit: Partial<ChannelMember>): void {
    const lists = membersByChannel.value
    for (const [channel, members] of Object.entries(lists)) {
      if (members.some((m) => m.user_id === user)) {
        lists[channel] = members.map((m) => (m.user_id === user ? { ...m, ...edit } : m))
      }
    }
  }

  const markPeerRemoved = (user: string) => changePeers(user, { is_active: false })
  function setPeerAvatar(user: string, url: string | null): void {
    changePeers(user, { avatar_url: url })
    changeMemberEntries(user, { avatar_url: url })
  }
  function setPeerName(user: string, name: string): void {
    changePeers(user, { display_name: name })
    changeMemberEntries(user, { display_name: name })
  }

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

  const changes = channelChanges({
    channels,
    membersByChannel,
    byId,
    replace,
    storeList,
    forgetChannel,
    switchToDefaultIfActive,
    answers,
    fresh,
  })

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
      chatPeers.dropChannel(channel)
      forgetChannel(channel)
      void storeList(team)
      useActivityStore().forgetChannel(channel)
      await switchToDefaultIfActive(team, channel)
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
    directByPeer,
    findDirect,
    enterDirect,
    startDirectDraft,
    clearDirectDraft,
    ensureActiveChannel,
    restoreOffline,
    restoreActive,
    switchChannel,
    restoreFilesChannel,
    setFilesChannel,
    ...changes,
    markPeerRemoved,
    setPeerAvatar,
    setPeerName,
    noteLastMessage,
    noteLastMessageRead,
    noteCallUpdate,
    noteAutoDelete,
    subscribe,
    reset,
  }
})

plugAuthPeers({ resetTeamStores: () => useChannelsStore().reset() }, 'channels')
