// The `chat` store: every message the client holds for the current team, kept in step with the
// service and the cache, and everything that sends or changes them. The concerns live in the
// modules beside this one; this file ties them to one shared state.
import { defineStore } from 'pinia'
import { computed, watch } from 'vue'
import { configFromAnswer, canStillDelete as withinWindow } from './chatConfig'
import { createChatContext } from './chatContext'
import { productionDeps, type ChatDeps } from './chatDeps'
import { createCatchUp } from './catchUp'
import { createDeletion } from './deletion'
import { createFileSending } from './fileSending'
import { createFrameHandlers } from './frameHandlers'
import { createHistory } from './history'
import { createLiveUpdates } from './liveUpdates'
import { createMerging } from './merging'
import { newChannelState, type ChatMessage } from './messageModel'
import { createNotifying } from './notifying'
import { createPins } from './pins'
import { createPlayMarks } from './playMarks'
import { createReactions } from './reactions'
import { createReadMarks } from './readMarks'
import { createSending } from './sending'
import { createThreads } from './threads'
import { createTranslations } from './translations'
import { createVoiceMessages } from './voiceMessages'
import type { SocketStatus } from '@/services/socket/teamSocket'
import { plugAuthPeers } from '@/stores/authPeers'
import { plugChatPeers } from '@/stores/chatPeers'

let makeDeps: () => ChatDeps = productionDeps

/** Tests and the test build hand in their own service, cache and socket before the store is first used. */
export function useChatDeps(factory: () => ChatDeps): void {
  makeDeps = factory
}

export const useChatStore = defineStore('chat', () => {
  const ctx = createChatContext(makeDeps())
  const { deps, channels } = ctx

  function findMessage(id: string): ChatMessage | null {
    for (const state of channels.values()) {
      const m = state.messages.find((x) => x.id === id)
      if (m) return m
      for (const t of Object.values(state.threads)) {
        if (t.root?.id === id) return t.root
        const r = t.replies.find((x) => x.id === id)
        if (r) return r
      }
    }
    return null
  }

  function channelHolding(id: string): string {
    for (const [channelId, state] of channels) {
      if (state.messages.some((m) => m.id === id)) return channelId
      for (const t of Object.values(state.threads)) {
        if (t.root?.id === id || t.replies.some((r) => r.id === id)) return channelId
      }
    }
    return ''
  }

  function channelIdFor(id: string): string {
    const holding = channelHolding(id)
    if (!holding) return ctx.activeChannelId()
    const own = findMessage(id)?.channel_id
    return typeof own === 'string' && own ? own : holding
  }

  const translations = createTranslations(ctx, findMessage, () => loadConfig())
  const deletion = createDeletion(ctx, {
    channelIdFor,
    findMessage,
    dropTranslations: translations.dropTranslations,
    discardLocal: (id) => files.cancelUpload(id),
  })
  let settleSend: (tempId: string) => void = () => undefined
  const merging = createMerging(ctx, (tempId) => settleSend(tempId))
  const threads = createThreads(ctx, channelIdFor)
  const history = createHistory(ctx, merging, {
    sweepExpired: (channelId) => void deletion.expireMessages(channelId),
    removeGone: (messageId, channelId) => deletion.applyDeleted(messageId, null, channelId),
  })
  const notifying = createNotifying(ctx, findMessage)
  const catchUp = createCatchUp(ctx, merging, threads, {
    removeThreadRoot: (rootId, channelId) => deletion.applyDeleted(rootId, null, channelId),
    notifyMissed: notifying.notifyMissed,
  })
  const sending = createSending(ctx, threads, { findMessage, channelHolding })
  const files = createFileSending(ctx, sending, channelHolding)
  settleSend = files.settle
  const reactions = createReactions(ctx, findMessage, channelIdFor)
  const pins = createPins(ctx, findMessage, channelIdFor)
  const live = createLiveUpdates(ctx, channelIdFor)
  const plays = createPlayMarks(ctx, findMessage)
  const voice = createVoiceMessages(ctx, sending)
  const readMarks = createReadMarks(ctx, live.applyReadReceipt)
  const frames = createFrameHandlers(ctx, {
    markFailed: sending.markFailed,
    workspaceNotice: notifying.workspaceNotice,
    applyMemberUpdate: live.applyMemberUpdate,
    keepOut: deletion.keepOut,
    receiveMessage: (m, channelId) => merging.receiveMessage(m, channelId),
    considerMessage: notifying.considerMessage,
    applyReadReceipt: live.applyReadReceipt,
    applyLinkPreview: live.applyLinkPreview,
    applyCallUpdate: live.applyCallUpdate,
    applyTranslationReady: translations.applyTranslationReady,
    applyTranscriptReady: translations.applyTranscriptReady,
    applyReactionsUpdate: reactions.applyReactionsUpdate,
    reactionNotice: (p) => notifying.reactionNotice(p),
    applyPinned: pins.applyPinned,
    applyDeleted: (id, root, channelId) => deletion.applyDeleted(id, root, channelId),
    expireMessages: deletion.expireMessages,
    applyPlayFlag: plays.applyPlayFlag,
  })

  // ---- read-outs of the active channel ----
  const active = computed(() => channels.get(ctx.activeChannelId()))
  const messages = computed(() => active.value?.messages ?? [])
  const threadsOfActive = computed(() => active.value?.threads ?? {})
  const hasMoreHistory = computed(() => (active.value ? active.value.hasMoreHistory && !active.value.offlineFloor : true))
  const loadingHistory = computed(() => active.value?.loadingHistory ?? false)
  const historySettled = computed(() => {
    if (!ctx.activeChannelId()) return true
    const s = active.value
    return !!s && (s.loaded || (s.hydrated && !s.loadingHistory))
  })
  const historyError = computed(() => active.value?.error ?? null)
  const historyOfflineFloor = computed(() => active.value?.offlineFloor ?? false)
  const historyGap = computed(() => active.value?.gap ?? null)
  const loadingGap = computed(() => active.value?.loadingGap ?? false)
  const gapError = computed(() => active.value?.gapError ?? null)
  const teamName = computed(() => deps.peers.teamName() || 'Team')
  const isOwner = computed(() => deps.peers.role() === 'owner')
  const userId = computed(() => ctx.userId())
  const teamId = computed(() => ctx.teamId())

  watch(
    () => ctx.activeChannelId(),
    (channelId) => {
      if (channelId) ctx.stateFor(channelId)
      ctx.replyTo.value = null
    },
  )

  // ---- operations of the store as a whole ----
  function setConnection(status: SocketStatus): void {
    // Live messages may be cached again only once a catch-up or a newest page proves no hole.
    if (status !== 'online') ctx.inStep.clear()
    else if (ctx.connection.value !== 'online') deletion.retryOwedDeletes()
    ctx.connection.value = status
    // Every connection attempt of a team (the first after a launch too) shows its unanswered sends.
    void sending.restorePending().catch((error) => console.warn('[chat] unsent messages not shown', error))
  }

  function setViewingChannel(id: string): void {
    ctx.viewingChannelId.value = id || ''
  }

  function setViewingThread(id: string): void {
    ctx.viewingThreadId.value = id || ''
    ctx.threadReplyTo.value = null
  }

  const hasLoaded = (channelId: string) => channels.get(channelId)?.loaded ?? false
  const gapIn = (channelId: string) => channels.get(channelId)?.gap ?? null

  async function loadConfig(): Promise<void> {
    try {
      ctx.config.value = configFromAnswer(await deps.api.get('/config'), ctx.config.value)
    } catch (error) {
      console.warn('[chat] failed to load config, using defaults', error)
    }
  }

  // The window is the service's rule, so it is judged on the service's clock.
  const canStillDelete = (m: ChatMessage) => withinWindow(m.created_at, ctx.config.value.deleteWindowSecs, deps.serverNow())

  function forget(channelId: string): void {
    const state = channels.get(channelId)
    if (state) {
      const ids = [...state.messages, ...Object.values(state.threads).flatMap((t) => t.replies)].map((m) => m.id)
      translations.dropTranslations(ids)
    }
    ctx.counted.delete(channelId)
    ctx.inStep.delete(channelId)
    void deps.cache.forgetChannel(channelId)
  }

  function resetMessages(channelId?: string): void {
    if (!channelId) {
      channels.clear()
      ctx.counted.clear()
      ctx.inStep.clear()
      translations.clearTranslations()
      void deps.cache.wipeAll()
      return
    }
    forget(channelId)
    channels.set(channelId, newChannelState())
    if (channelId === ctx.activeChannelId()) void history.loadHistory(channelId).catch(() => undefined)
  }

  function dropChannel(channelId: string): void {
    forget(channelId)
    channels.delete(channelId)
  }

  function reset(): void {
    files.resetUploads()
    ctx.teamGeneration.invalidate()
    channels.clear()
    ctx.counted.clear()
    ctx.inStep.clear()
    ctx.deleted.clear()
    deletion.forgetOwedDeletes()
    translations.clearTranslations()
    notifying.forgetNotified()
    readMarks.forgetMarks()
    ctx.replyTo.value = null
    ctx.threadReplyTo.value = null
  }

  // The team stores forget a channel here when it is left, deleted or reset.
  plugChatPeers({ dropChannel, resetMessages })

  return {
    // state and read-outs
    messages,
    threads: threadsOfActive,
    hasMoreHistory,
    loadingHistory,
    historySettled,
    historyError,
    historyOfflineFloor,
    historyGap,
    loadingGap,
    gapError,
    gapIn,
    teamName,
    connection: ctx.connection,
    config: ctx.config,
    isOwner,
    userId,
    teamId,
    replyTo: ctx.replyTo,
    threadReplyTo: ctx.threadReplyTo,
    viewingChannelId: ctx.viewingChannelId,
    viewingThreadId: ctx.viewingThreadId,
    translationState: translations.translationState,
    uploadProgress: files.uploadProgress,
    uploadItemProgress: files.uploadItemProgress,
    failedFiles: files.failedFiles,
    failedAlbums: files.failedAlbums,
    /** Every channel state by id (the screens read the active one through the read-outs above). */
    channelStates: channels,
    // message model and sync
    setConnection,
    setViewingChannel,
    setViewingThread,
    hasLoaded,
    findMessage,
    channelIdFor,
    threadFor: threads.threadFor,
    receiveMessage: merging.receiveMessage,
    hydrateChannel: history.hydrateChannel,
    loadHistory: history.loadHistory,
    revealMessage: history.revealMessage,
    loadGap: history.loadGap,
    syncMissedMessages: catchUp.syncMissedMessages,
    loadThread: threads.loadThread,
    loadMoreThreadReplies: threads.loadMoreThreadReplies,
    prependHistory: merging.prependHistory,
    mergeMessages: merging.mergeMessages,
    loadConfig,
    canStillDelete,
    resetMessages,
    dropChannel,
    reset,
    // sending
    sendText: sending.sendText,
    sendThreadReply: sending.sendThreadReply,
    addPendingFile: files.addPendingFile,
    addPendingAlbum: files.addPendingAlbum,
    addPendingVoice: files.addPendingVoice,
    sendFile: files.sendFile,
    sendAlbum: files.sendAlbum,
    cancelUpload: files.cancelUpload,
    discardLocal: sending.discardLocal,
    markFailed: sending.markFailed,
    retry: sending.retry,
    restorePending: sending.restorePending,
    hasFailedFile: files.hasFailedFile,
    retryFile: files.retryFile,
    retryFailedFiles: files.retryFailedFiles,
    voicePlace: voice.placeOf,
    setVoiceStatus: voice.setVoiceStatus,
    sendVoiceFrame: voice.sendVoiceFrame,
    // play marks
    applyPlayFlag: plays.applyPlayFlag,
    markVoicePlayed: plays.markVoicePlayed,
    retryUnsentPlays: plays.retryUnsentPlays,
    syncVoicePlays: plays.syncVoicePlays,
    // live data and message actions
    subscribe: frames.subscribe,
    handleFrame: frames.handle,
    applyReadReceipt: live.applyReadReceipt,
    markRead: readMarks.markRead,
    wasMarked: readMarks.wasMarked,
    applyLinkPreview: live.applyLinkPreview,
    refreshMessage: live.refreshMessage,
    applyCallUpdate: live.applyCallUpdate,
    myReaction: reactions.myReaction,
    setReaction: reactions.setReaction,
    applyReactionsUpdate: reactions.applyReactionsUpdate,
    setPinned: pins.setPinned,
    pinnedIn: pins.pinnedIn,
    loadPinned: pins.loadPinned,
    applyPinned: pins.applyPinned,
    deleteMessage: deletion.deleteMessage,
    applyDeleted: deletion.applyDeleted,
    requestTranslation: translations.requestTranslation,
    requestTranscript: translations.requestTranscript,
    toggleTranslation: translations.toggleTranslation,
    applyTranslationReady: translations.applyTranslationReady,
    applyTranscriptReady: translations.applyTranscriptReady,
  }
})

plugAuthPeers({ resetTeamStores: () => useChatStore().reset() }, 'chat')
