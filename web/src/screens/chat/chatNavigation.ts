// The chat screen's orchestration: activation and deactivation of the kept-alive screen, following
// the address (`?message=` jumps, unavailable channels, draft direct messages), channel switches
// guarded by a token, unread markers and marking the open channel read.
import { nextTick, ref, watch } from 'vue'
import { useRoute, useRouter } from 'vue-router'
import { isChatPath } from '@/router/addresses'
import { warmIndex } from '@/services/download/downloads'
import { useAuthStore } from '@/stores/auth'
import { useChannelsStore } from '@/stores/channels'
import { useChatStore } from '@/stores/chat/chatStore'
import { useMembersStore } from '@/stores/members'
import { useUnreadStore } from '@/stores/unread'
import { useWorkspacesStore } from '@/stores/workspaces'
import {
  activationSteps,
  addressInLine,
  DRAFT_PREFIX,
  newestSeq,
  routeSnapshot,
  routeStep,
  unreadMarkers,
  type RouteSnapshot,
  type UnreadMarkers,
} from './chatScreenRules'
import { fileUrlsOf } from './messageFiles'

export interface ListHandle {
  scrollToMessage(id: string): boolean
  restoreRemembered(): boolean | void
  stickToBottom(): void
  scrollToBottomIfWasNear(): void
}

export interface NavigationOptions {
  list(): ListHandle | null | undefined
  /** Jumps to a message of the active channel (the general jump). */
  jumpTo(id: string): void
  /** The screen's per-channel state starts over: menus, panels, jumps, read-mark bookkeeping. */
  onSwitch(): void
  /** Shown or hidden: the screen starts or stops its listeners and read marks. */
  onShown(shown: boolean): void
  /** Sweeps the read marks after the channel was marked read. */
  sweep(): void
  focusComposer(): void
  toast(key: string): void
}

const noMarkers = (): UnreadMarkers => ({ unreadAfterSeq: null, unreadUpToSeq: null })

export function chatNavigation(o: NavigationOptions) {
  const route = useRoute()
  const router = useRouter()
  const auth = useAuthStore()
  const chat = useChatStore()
  const channels = useChannelsStore()
  const workspaces = useWorkspacesStore()
  const members = useMembersStore()
  const unread = useUnreadStore()

  const shown = ref(false)
  const markers = ref<UnreadMarkers>(noMarkers())
  let snapshot: RouteSnapshot | null = null
  let pendingJump: { channel: string; message: string } | null = null
  let handling = false
  let switchToken = 0

  const team = () => workspaces.currentId || chat.teamId || ''
  const activeId = () => channels.activeChannelId

  function takeSnapshot(): void {
    const s = routeSnapshot(route.path, route.params, route.query)
    snapshot = s.channel || s.message || s.draftUser ? s : null
  }

  function replacePath(path: string): void {
    if (route.fullPath !== path) void router.replace({ path, query: {} })
  }

  function alignAddress(): void {
    const id = activeId()
    const path = addressInLine({
      shown: shown.value,
      channelId: id,
      snapshotPending: snapshot !== null,
      known: !!channels.byId(id),
      currentPath: route.path,
      channelPath: channels.pathFor(id),
    })
    if (path) replacePath(path)
  }

  function takeMarkers(channel: string): void {
    if (channel !== activeId()) return
    const state = chat.channelStates.get(channel)
    markers.value = unreadMarkers(unread.lastReadSeq[channel] ?? null, unread.latestSeq[channel] ?? null, state?.messages ?? [])
  }

  /** Only with a signed-in user: the newest seq is noted, the channel marked read, marks swept. */
  function markChannelRead(): void {
    const channel = activeId()
    if (!channel || !auth.isLoggedIn) return
    const loaded = newestSeq(chat.channelStates.get(channel)?.messages ?? [])
    const latest = unread.latestSeq[channel] ?? null
    const newest = loaded === null ? latest : latest === null ? loaded : Math.max(loaded, latest)
    if (newest !== null) unread.noteMessage(channel, newest)
    unread.markChannelRead(channel)
    o.sweep()
  }

  function warmFiles(channel: string): void {
    const urls = fileUrlsOf(chat.channelStates.get(channel)?.messages ?? [])
    if (urls.length) void warmIndex(urls).catch(() => undefined)
  }

  async function loadPinned(channel: string): Promise<void> {
    await chat.loadPinned(channel).catch(() => undefined)
  }

  // ---- draft direct messages ----

  async function openDraft(user: string): Promise<void> {
    const t = team()
    if (!t) return
    const existing = await channels.findDirect(t, user)
    if (existing) {
      channels.clearDirectDraft()
      await channels.switchChannel(t, existing.id)
      alignAddress()
      return
    }
    await members.loadRoster(t).catch(() => undefined)
    const person = members.roster.find((m) => m.id === user)
    if (!person) {
      o.toast('dm.personUnavailable')
      replacePath('/dm')
      return
    }
    channels.startDirectDraft({
      id: person.id,
      display_name: person.display_name,
      is_active: person.is_active !== false,
      avatar_url: person.avatar_url ?? null,
    })
  }

  // ---- the route target ----

  async function handleRouteTarget(): Promise<void> {
    const target = snapshot
    if (handling || !target) return
    if (target.draftUser) {
      snapshot = null
      return openDraft(target.draftUser)
    }
    if (!target.message && (!target.channel || target.channel === activeId())) {
      snapshot = null
      return
    }
    handling = true
    try {
      const channel = target.channel || activeId()
      if (target.message) {
        replacePath(channels.pathFor(channel))
        pendingJump = { channel, message: target.message }
      }
      const t = team()
      if (channel !== activeId() && t) {
        if (!channels.ready) await channels.loadChannels(t).catch(() => undefined)
        if (!channels.byId(channel)) await channels.ensureDirects(t).catch(() => undefined)
      }
      const known = channels.byId(channel)
      const step = routeStep(target, { activeId: activeId(), known: !!known, member: !!known && known.is_member !== false })
      if (step.kind === 'switch') {
        await channels.switchChannel(t, step.channel)
      } else if (step.kind === 'unavailable') {
        pendingJump = null
        snapshot = null
        alignAddress()
        o.toast('chat.channelUnavailable')
      } else if (step.kind === 'same') {
        const token = ++switchToken
        const wasLoaded = chat.hasLoaded(step.channel)
        if (!wasLoaded) await chat.loadHistory(step.channel).catch(() => undefined)
        await nextTick()
        finishSwitch(token, step.channel, wasLoaded)
      }
    } finally {
      handling = false
      // An address that arrived meanwhile took a newer snapshot: it is followed now, not dropped.
      if (snapshot === target) snapshot = null
      else void handleRouteTarget()
    }
  }

  // ---- channel switches ----

  function finishSwitch(token: number, channel: string, wasLoaded: boolean): void {
    if (token !== switchToken) return
    const jump = pendingJump
    if (jump && jump.channel === channel) {
      pendingJump = null
      o.jumpTo(jump.message)
      return
    }
    const list = o.list()
    if (!(wasLoaded && list?.restoreRemembered())) list?.stickToBottom()
    if (jump && jump.channel !== channel && !handling) pendingJump = null
  }

  async function switchTo(channel: string): Promise<void> {
    const t = team()
    if (!(channel in channels.membersByChannel) && t) void channels.loadMembers(t, channel).catch(() => undefined)
    const token = ++switchToken
    chat.setViewingChannel(shown.value ? channel : '')
    alignAddress()
    o.onSwitch()
    markers.value = noMarkers()
    const wasLoaded = chat.hasLoaded(channel)
    if (!wasLoaded) await chat.loadHistory(channel).catch(() => undefined)
    if (token !== switchToken) return
    void loadPinned(channel)
    warmFiles(channel)
    takeMarkers(channel)
    if (shown.value) markChannelRead()
    await nextTick()
    o.focusComposer()
    finishSwitch(token, channel, wasLoaded)
  }

  watch(activeId, (now, before) => {
    if (now && now !== before) void switchTo(now)
  })
  watch(
    () => channels.active?.kind,
    () => alignAddress(),
  )
  // The address is followed also while the screen is kept but hidden.
  watch(
    () => route.fullPath,
    () => {
      if (!isChatPath(route.path) && !route.path.startsWith(DRAFT_PREFIX)) return
      takeSnapshot()
      void handleRouteTarget()
    },
  )

  // ---- activation ----

  async function activate(): Promise<void> {
    console.info('[chat] ChatView activated', { signedIn: auth.isLoggedIn, team: chat.teamId, token: !!auth.token })
    if (!auth.isLoggedIn) {
      void router.replace('/')
      return
    }
    shown.value = true
    chat.setViewingChannel(activeId())
    takeSnapshot()
    o.onShown(true)
    const t = team()
    if (t) await channels.restoreOffline(t).catch(() => undefined)
    await handleRouteTarget()
    alignAddress()
    const channel = activeId()
    const steps = activationSteps({
      signedIn: true,
      loaded: !!channel && chat.hasLoaded(channel),
      channelsReady: channels.ready,
      hasActive: !!channel,
      membersKnown: !!channel && channel in channels.membersByChannel,
    })
    let history: Promise<void> = Promise.resolve()
    for (const step of steps) {
      if (!shown.value) return
      const now = activeId()
      switch (step) {
        case 'history':
          if (now) history = chat.loadHistory(now).catch(() => undefined)
          break
        case 'workspaces':
          void workspaces.load().catch(() => undefined)
          break
        case 'config':
          await chat.loadConfig()
          break
        case 'channels':
          if (!channels.ready && team()) await channels.loadChannels(team()).catch(() => undefined)
          break
        case 'restore-active':
          if (!now && team()) await channels.restoreActive(team()).catch(() => undefined)
          break
        case 'await-history':
          await history
          break
        case 'history-again':
          if (now && !chat.hasLoaded(now)) await chat.loadHistory(now).catch(() => undefined)
          break
        case 'roster':
          if (team()) await members.loadRoster(team()).catch(() => undefined)
          break
        case 'members':
          if (now && !(now in channels.membersByChannel) && team()) await channels.loadMembers(team(), now).catch(() => undefined)
          break
        case 'pinned':
          if (now) void loadPinned(now)
          break
        case 'warm-files':
          if (now) warmFiles(now)
          break
        case 'unread-markers':
          if (now) takeMarkers(now)
          break
        case 'mark-read':
          markChannelRead()
          break
      }
    }
  }

  function deactivate(): void {
    snapshot = null
    pendingJump = null
    shown.value = false
    chat.setViewingChannel('')
    o.onShown(false)
  }

  return { shown, markers, activate, deactivate, markChannelRead, alignAddress, team }
}
