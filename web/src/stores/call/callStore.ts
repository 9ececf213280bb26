// One call at a time: start, ring, accept, join, connect, reconnect and end, against the service's
// call API and frames, with one media leg carrying the call's media. Every flow re-checks after each
// await that its leg is still the current one; a replaced flow never touches the store again.
import { defineStore } from 'pinia'
import { computed, ref, shallowRef } from 'vue'
import { apiGet, apiPost, errorStatus, withQuery } from '@/services/api'
import { DEFAULT_PROFILE, VIDEO_PROFILES, type CallLeg, type CallParticipant, type LegState, type VideoProfile } from '@/services/call/callLegTypes'
import { callsAvailable, makeCallLeg } from '@/services/call/legChoice'
import { answerIncoming, callDeviceId, ringIncoming, setRingback, stopIncoming, type StopReason } from '@/services/notifications/incomingCall'
import { onSocketStatus, socketStatus } from '@/services/socket/teamSocket'
import type { ServerFrame } from '@/services/socket/socketFrames'
import { plugAuthPeers } from '../authPeers'
import { useChannelsStore } from '../channels'
import { sharedFrameListener } from '../frameSubscription'
import { useMembersStore } from '../members'
import { signedInUserId, teamPath, type Json } from '../storeSupport'
import { useWorkspacesStore } from '../workspaces'
import {
  callAnswerOf,
  callMessage,
  callRecordOf,
  cameraMessage,
  leaveRetryable,
  mediaAddressAllowed,
  networkNoticeFor,
  ringsAsInvitation,
  type CallAnswer,
  type CallPerson,
  type CallRecord,
  type NetworkNotice,
} from './callRules'

export type CallPhase = 'idle' | 'outgoing' | 'incoming' | 'connecting' | 'active' | 'reconnecting' | 'ended'

export const CALL_TIMERS = {
  tickMs: 1_000,
  endedHoldMs: 2_000,
  invitationMs: 30_000,
  aloneMs: 20_000,
  restoredMs: 3_000,
  leaveRetriesMs: [1_000, 3_000, 7_000],
} as const

export const useCallStore = defineStore('call', () => {
  const phase = ref<CallPhase>('idle')
  const call = shallowRef<CallRecord | null>(null)
  const invite = shallowRef<CallRecord | null>(null)
  const startPeer = shallowRef<CallPerson | null>(null)
  const startGroupFlag = ref<boolean | null>(null)
  const startChannel = ref('')
  const muted = ref(false)
  const speakerOn = ref(false)
  const takeOverFrom = ref<string | null>(null)
  const quality = ref(0)
  const videoProfile = ref<VideoProfile>(DEFAULT_PROFILE)
  const preferAudioOnly = ref(false)
  const networkNotice = ref<NetworkNotice>(null)
  const audioOnlyLeg = false
  const minimized = ref(false)
  const participants = shallowRef<CallParticipant[]>([])
  const switchTo = ref<string | null>(null)
  const liveCalls = ref<Record<string, CallRecord>>({})
  const elapsed = ref(0)
  const error = ref<{ message: string } | null>(null)

  // Private: the leg and whether it is connected, the active-time start, the timers.
  let leg: CallLeg | null = null
  let legConnected = false
  let activeSince: number | null = null
  let speakerChosen = false
  let heldRinging: { call_id: string; rang_at: string } | null = null
  let ringbackOn = false
  let tick: ReturnType<typeof setInterval> | null = null
  let endedHold: ReturnType<typeof setTimeout> | null = null
  let inviteTimer: ReturnType<typeof setTimeout> | null = null
  let aloneTimer: ReturnType<typeof setTimeout> | null = null
  let noticeTimer: ReturnType<typeof setTimeout> | null = null
  // Calls this device left: the service may still list them for a moment, and reconcile must not rejoin.
  const leftHere = new Set<string>()
  // An outgoing call whose start request is still running has no record yet; reconcile leaves it be.
  let startsInFlight = 0

  const peer = computed<CallPerson | null>(() => {
    const c = call.value
    if (c && !c.is_group) return (c.caller_id === signedInUserId() ? c.callee : c.caller) ?? startPeer.value
    return c ? null : startPeer.value
  })
  const isGroup = computed(() => call.value?.is_group ?? startGroupFlag.value ?? false)
  const channelId = computed(() => call.value?.channel_id || startChannel.value || '')
  const local = computed(() => participants.value.find((p) => p.isLocal) ?? null)
  const cameraOn = computed(() => local.value?.cameraEnabled ?? false)
  const screenSharing = computed(() => local.value?.screenShareEnabled ?? false)
  const presenter = computed(() => {
    const sharing = participants.value.filter((p) => p.screenTrack)
    return sharing.find((p) => !p.isLocal) ?? sharing[0] ?? null
  })
  const audioOnly = computed(() => videoProfile.value === 'audioOnly' && !preferAudioOnly.value)
  const incomingKind = computed(() => call.value?.kind ?? invite.value?.kind ?? 'audio')
  const inCall = computed(() => phase.value !== 'idle' && phase.value !== 'ended')
  const rang = computed(() => !!call.value?.rang_at)

  const team = () => useWorkspacesStore().currentId
  const callPath = (id: string, action: string) => `${teamPath(team())}/calls/${encodeURIComponent(id)}/${action}`
  const isCurrent = (l: CallLeg) => leg === l

  // ---- timers and teardown --------------------------------------------------------------------

  function clear(timer: ReturnType<typeof setTimeout> | null): null {
    if (timer) clearTimeout(timer)
    return null
  }

  function ringback(on: boolean): void {
    if (ringbackOn === on) return
    ringbackOn = on
    setRingback(on)
  }

  function teardown(reason: StopReason): void {
    ringback(false)
    const ringing = call.value ?? invite.value
    if (ringing) stopIncoming(ringing.id, reason).catch((e) => console.warn('[call] stop ringing failed', e))
    const closing = leg
    leg = null
    legConnected = false
    closing?.close()
    if (tick) clearInterval(tick)
    tick = null
    aloneTimer = clear(aloneTimer)
    muted.value = false
    speakerOn.value = false
    speakerChosen = false
    quality.value = 0
    videoProfile.value = DEFAULT_PROFILE
    preferAudioOnly.value = false
    takeOverFrom.value = null
    noticeTimer = clear(noticeTimer)
    networkNotice.value = null
    minimized.value = false
    participants.value = []
    activeSince = null
    elapsed.value = 0
  }

  function reset(reason: StopReason = 'remote'): void {
    teardown(reason)
    heldRinging = null
    endedHold = clear(endedHold)
    inviteTimer = clear(inviteTimer)
    invite.value = null
    phase.value = 'idle'
    call.value = null
    startChannel.value = ''
    startGroupFlag.value = null
    startPeer.value = null
  }

  function ended(record: CallRecord): void {
    teardown(record.outcome === 'missed' || record.outcome === 'unavailable' ? 'unanswered' : 'remote')
    call.value = record
    phase.value = 'ended'
    endedHold = clear(endedHold)
    endedHold = setTimeout(() => reset(), CALL_TIMERS.endedHoldMs)
  }

  // ---- the leg ----------------------------------------------------------------------------------

  function fail(l: CallLeg, cause: unknown, message = callMessage(cause)): void {
    if (!isCurrent(l)) return
    console.error('[call] failed', cause)
    void leave('failed')
    error.value = { message }
  }

  function progress(): void {
    const remotePresent = participants.value.some((p) => !p.isLocal)
    if (legConnected && !isGroup.value && activeSince !== null && !remotePresent) {
      const l = leg
      aloneTimer ??= setTimeout(() => {
        aloneTimer = null
        if (l) fail(l, new Error('alone in the call'), 'calls.peerLeft')
      }, CALL_TIMERS.aloneMs)
    } else {
      aloneTimer = clear(aloneTimer)
    }
    if (!legConnected) return
    if (phase.value === 'reconnecting') phase.value = 'active'
    else if (phase.value === 'connecting' && (isGroup.value || remotePresent)) {
      phase.value = 'active'
      activeSince = Date.now()
      elapsed.value = 0
      if (tick) clearInterval(tick)
      tick = setInterval(() => {
        if (activeSince !== null) elapsed.value = Math.floor((Date.now() - activeSince) / 1000)
      }, CALL_TIMERS.tickMs)
    }
  }

  function applyProfile(next: VideoProfile): void {
    noticeTimer = clear(noticeTimer)
    const notice = networkNoticeFor(videoProfile.value, next, audioOnly.value)
    if (notice !== 'keep') networkNotice.value = notice
    if (notice === 'restored') noticeTimer = setTimeout(() => (networkNotice.value = null), CALL_TIMERS.restoredMs)
    videoProfile.value = next
  }

  function makeLeg(): CallLeg {
    const made: CallLeg = makeCallLeg({
      onParticipants(list) {
        if (!isCurrent(made)) return
        participants.value = list
        progress()
      },
      onState(state: LegState) {
        if (!isCurrent(made)) return
        if (state === 'disconnected') return void leave('failed')
        legConnected = state === 'connected'
        if (phase.value === 'active' && !legConnected) phase.value = 'reconnecting'
        progress()
      },
      onLocalQuality(q) {
        if (isCurrent(made)) quality.value = q
      },
      onProfile(profile) {
        if (isCurrent(made) && VIDEO_PROFILES.includes(profile)) applyProfile(profile)
      },
    })
    leg = made
    return made
  }

  async function prepareMedia(l: CallLeg, video: boolean): Promise<void> {
    await l.openMicrophone()
    if (!isCurrent(l)) return
    if (video) {
      try {
        await l.setCameraEnabled(true)
      } catch (e) {
        if (isCurrent(l)) error.value = { message: cameraMessage(e) }
      }
    }
    if (isCurrent(l) && !speakerChosen) speakerOn.value = video || isGroup.value
  }

  /** Stores the answer's call and dials its media server; false when the call is already over. */
  async function connectLeg(l: CallLeg, answer: CallAnswer): Promise<boolean> {
    if (!answer.call || !answer.livekit || answer.call.state === 'ended') {
      if (answer.call) ended(answer.call)
      else reset()
      return false
    }
    call.value = answer.call
    if (!mediaAddressAllowed(answer.livekit.url)) throw new Error('calls.failed')
    await l.connect(answer.livekit.url, answer.livekit.token)
    return true
  }

  function begin(next: CallPhase, channel: string, group: boolean): boolean {
    if (inCall.value) return false
    if (!callsAvailable()) {
      error.value = { message: 'calls.failed' }
      return false
    }
    reset()
    phase.value = next
    startChannel.value = channel
    startGroupFlag.value = group
    return true
  }

  // ---- starting, joining, accepting ----------------------------------------------------------

  async function start(channel: string, kind: 'audio' | 'video', group: boolean, person: CallPerson | null): Promise<void> {
    if (!team() || !begin(group ? 'connecting' : 'outgoing', channel, group)) return
    startPeer.value = person
    const l = makeLeg()
    const video = kind === 'video'
    try {
      await prepareMedia(l, video)
      if (!isCurrent(l)) return
      let started: CallAnswer
      startsInFlight++
      try {
        started = callAnswerOf(await apiPost(`${teamPath(team())}/calls`, { channel_id: channel, kind, device_id: callDeviceId }))
      } finally {
        startsInFlight--
      }
      if (!isCurrent(l)) {
        // The attempt was dropped while the request ran: take it back at the service.
        if (started.call) void apiPost(callPath(started.call.id, group ? 'leave' : 'cancel')).catch(() => undefined)
        return
      }
      if (!(await connectLeg(l, started))) return
      const held = heldRinging
      heldRinging = null
      if (!group && held && held.call_id === call.value?.id) applyRinging(held)
    } catch (e) {
      fail(l, e)
    }
  }

  const startDirect = (channel: string, person: CallPerson, kind: 'audio' | 'video' = 'audio') => start(channel, kind, false, person)
  const startGroup = (channel: string, kind: 'audio' | 'video' = 'audio') => start(channel, kind, true, null)

  function liveById(id: string): CallRecord | null {
    return Object.values(liveCalls.value).find((c) => c.id === id) ?? null
  }

  /** Joins a live group call; `channelHint` is the channel of a call record the user acts on. */
  async function join(id: string, fromInvite = false, forced = false, channelHint = ''): Promise<void> {
    void forced
    if (fromInvite) {
      inviteTimer = clear(inviteTimer)
      invite.value = null
      phase.value = 'idle'
    } else if (invite.value) {
      reset()
    }
    if (inCall.value && call.value?.id === id) return restore()
    if (inCall.value) {
      switchTo.value = id
      return
    }
    let live = liveById(id)
    if (!live && channelHint) {
      // Not heard of yet: ask the service for the channel's live call first.
      await refreshLive(channelHint)
      live = liveById(id)
    }
    const channel = live?.channel_id ?? channelHint
    if (!channel || inCall.value) return
    if (!begin('connecting', channel, true)) return
    const l = makeLeg()
    try {
      if (fromInvite) await answerIncoming(id)
      await prepareMedia(l, false)
      if (!isCurrent(l)) return
      const answer = callAnswerOf(await apiPost(callPath(id, 'join'), { device_id: callDeviceId }))
      if (!isCurrent(l)) {
        void apiPost(callPath(id, 'leave')).catch(() => undefined)
        return
      }
      await connectLeg(l, answer)
    } catch (e) {
      fail(l, e)
    }
  }

  async function confirmSwitch(): Promise<void> {
    const id = switchTo.value
    switchTo.value = null
    if (!id) return
    const channel = liveById(id)?.channel_id ?? ''
    await leave()
    await join(id, false, false, channel)
  }

  async function accept(forced = false): Promise<void> {
    if (invite.value) return join(invite.value.id, true, forced, invite.value.channel_id)
    const ringing = call.value
    if (phase.value !== 'incoming' || !ringing) return
    phase.value = 'connecting'
    const l = makeLeg()
    try {
      await answerIncoming(ringing.id)
      await prepareMedia(l, false)
      if (!isCurrent(l)) return
      const answer = callAnswerOf(await apiPost(callPath(ringing.id, 'accept'), { device_id: callDeviceId }))
      if (!isCurrent(l)) return
      await connectLeg(l, answer)
    } catch (e) {
      fail(l, e)
    }
  }

  // ---- leaving --------------------------------------------------------------------------------

  async function tell(id: string, action: string, body?: Json): Promise<void> {
    for (let attempt = 0; ; attempt++) {
      try {
        await apiPost(callPath(id, action), body)
        return
      } catch (e) {
        const waits = CALL_TIMERS.leaveRetriesMs
        if (!leaveRetryable(e)) return console.warn('[call] leave failed', errorStatus(e))
        if (attempt >= waits.length) return console.warn('[call] leave failed, gave up resending', errorStatus(e))
        await new Promise((r) => setTimeout(r, waits[attempt]))
        // The user came back to this very call meanwhile: what was left is not left any more.
        if (call.value?.id === id && inCall.value) return
      }
    }
  }

  async function leave(reason?: string): Promise<void> {
    if (!inCall.value) return
    const record = call.value
    const was = phase.value
    const group = isGroup.value
    reset('local')
    if (!record) return
    leftHere.add(record.id)
    const action = group ? 'leave' : was === 'incoming' ? 'decline' : was === 'outgoing' ? 'cancel' : 'hangup'
    await tell(record.id, action, action === 'hangup' && reason ? { reason } : undefined)
  }

  // ---- frames -----------------------------------------------------------------------------------

  function applyRinging(frame: { call_id: string; rang_at: string }): void {
    const c = call.value
    if (phase.value !== 'outgoing' || !c || c.id !== frame.call_id || c.rang_at) return
    call.value = { ...c, rang_at: frame.rang_at || new Date().toISOString() }
    ringback(true)
  }

  function incoming(record: CallRecord, expiresAt: string): void {
    // A frame that comes after its ring window (held back by a reconnect) rings nothing.
    const end = Date.parse(expiresAt)
    if (Number.isFinite(end) && end <= Date.now()) return
    if (phase.value === 'ended' || invite.value) reset()
    if (phase.value !== 'idle') return
    call.value = record
    phase.value = 'incoming'
    ringIncoming(record, expiresAt || null).catch((e) => console.warn('[call] ring failed', e))
    apiPost(callPath(record.id, 'ringing')).catch(() => undefined)
  }

  function setLive(channel: string, record: CallRecord | null): void {
    const next = { ...liveCalls.value }
    if (record && record.state !== 'ended') next[channel] = record
    else delete next[channel]
    liveCalls.value = next
    const ringing = invite.value
    if (ringing && ringing.channel_id === channel) {
      if (next[channel]?.id !== ringing.id) reset()
      else if (next[channel].participant_ids.includes(signedInUserId())) reset('elsewhere')
    }
  }

  function considerInvitation(channel: string, record: CallRecord | null, hadLiveCall: boolean): void {
    if (phase.value === 'ended') reset()
    const info = useChannelsStore().byId(channel)
    const facts = { hadLiveCall, call: record, idle: phase.value === 'idle', selfId: signedInUserId(), notifyLevel: info?.notify_level ?? null }
    if (!ringsAsInvitation(facts) || !record) return
    startChannel.value = channel
    startGroupFlag.value = true
    invite.value = record
    phase.value = 'incoming'
    const caller = record.caller?.display_name ?? ''
    const channelName = info?.name ?? ''
    const endsAt = Date.parse(record.started_at) + CALL_TIMERS.invitationMs
    ringIncoming({ ...record, caller: { display_name: [caller, channelName].filter(Boolean).join(' · ') }, is_group: false }, endsAt).catch((e) =>
      console.warn('[call] ring failed', e),
    )
    inviteTimer = setTimeout(() => reset('unanswered'), CALL_TIMERS.invitationMs)
  }

  function onFrame(frame: ServerFrame): void {
    const p = frame.payload as Json
    switch (frame.type) {
      case 'call_incoming': {
        const record = callRecordOf(p.call)
        if (record) incoming(record, typeof p.expires_at === 'string' ? p.expires_at : '')
        return
      }
      case 'call_ringing': {
        if (phase.value !== 'outgoing' || typeof p.call_id !== 'string') return
        const ringing = { call_id: p.call_id, rang_at: typeof p.rang_at === 'string' ? p.rang_at : '' }
        if (!call.value) heldRinging = ringing
        else applyRinging(ringing)
        return
      }
      case 'call_accepted': {
        if (!call.value || p.call_id !== call.value.id) return
        if (phase.value === 'incoming' && p.device_id !== callDeviceId) return reset('elsewhere')
        if (phase.value === 'outgoing') {
          ringback(false)
          phase.value = 'connecting'
          progress()
        }
        return
      }
      case 'call_ended': {
        if (!call.value || p.call_id !== call.value.id || phase.value === 'ended') return
        ended({
          ...call.value,
          state: 'ended',
          outcome: typeof p.outcome === 'string' ? p.outcome : call.value.outcome,
          duration_s: typeof p.duration_s === 'number' ? p.duration_s : call.value.duration_s,
        })
        return
      }
      case 'call_updated': {
        const channel = typeof p.channel_id === 'string' ? p.channel_id : ''
        if (!channel) return
        const had = !!liveCalls.value[channel]
        const record = callRecordOf(p.call)
        setLive(channel, record)
        considerInvitation(channel, record, had)
      }
    }
  }

  // ---- reconcile ------------------------------------------------------------------------------

  async function refreshLive(channel: string): Promise<void> {
    if (!team() || !channel) return
    try {
      const answer = (await apiGet(withQuery(`${teamPath(team())}/calls/live`, { channel_id: channel }))) as Json
      setLive(channel, callRecordOf(answer?.call))
    } catch (e) {
      console.warn('[call] live check failed', e)
    }
  }

  async function reconcile(): Promise<void> {
    if (!team()) return
    let record: CallRecord | null
    try {
      record = callRecordOf(((await apiGet(`${teamPath(team())}/calls/active`)) as Json)?.call)
    } catch (e) {
      return console.warn('[call] reconcile failed', e)
    }
    const idleOrInvited = phase.value === 'idle' || (phase.value === 'incoming' && !!invite.value)
    if (!record) {
      const outgoingStarting = phase.value === 'outgoing' && startsInFlight > 0
      if (!invite.value && !outgoingStarting && (phase.value === 'incoming' || phase.value === 'outgoing')) reset()
      return
    }
    if (leftHere.has(record.id)) return
    if (record.state === 'ringing' && record.callee_id === signedInUserId() && idleOrInvited) {
      return incoming(record, new Date(Date.parse(record.started_at) + 45_000).toISOString())
    }
    if (record.state === 'active' && record.callee_device === callDeviceId && idleOrInvited) {
      reset()
      call.value = record
      phase.value = 'incoming'
      return accept()
    }
    if (phase.value === 'outgoing' && call.value?.id === record.id && record.rang_at) applyRinging({ call_id: record.id, rang_at: record.rang_at })
  }

  function whenOnline(): void {
    void reconcile()
    const channels = new Set([...Object.keys(liveCalls.value), useChannelsStore().activeChannelId])
    for (const channel of channels) if (channel) void refreshLive(channel)
  }

  const listenFrames = sharedFrameListener(onFrame)
  function subscribe(): () => void {
    const removeFrames = listenFrames()
    const removeStatus = onSocketStatus((status) => status === 'online' && whenOnline())
    if (socketStatus() === 'online') whenOnline()
    return () => {
      removeFrames()
      removeStatus()
    }
  }

  // ---- controls -------------------------------------------------------------------------------

  function toggleMute(): void {
    muted.value = !muted.value
    leg?.setMicEnabled(!muted.value).catch(() => undefined)
  }

  function toggleSpeaker(): void {
    speakerOn.value = !speakerOn.value
    speakerChosen = true
  }

  async function toggleCamera(): Promise<void> {
    const l = leg
    if (!l) return
    const on = !cameraOn.value
    if (on && preferAudioOnly.value) {
      preferAudioOnly.value = false
      l.setPreferAudioOnly(false)
    }
    try {
      await l.setCameraEnabled(on)
      if (on && isCurrent(l)) speakerOn.value = true
    } catch (e) {
      if (isCurrent(l)) error.value = { message: cameraMessage(e) }
    }
  }

  async function toggleAudioOnly(): Promise<void> {
    const l = leg
    if (!l) return
    preferAudioOnly.value = !preferAudioOnly.value
    l.setPreferAudioOnly(preferAudioOnly.value)
    if (preferAudioOnly.value && cameraOn.value) await toggleCamera()
  }

  async function share(on: boolean): Promise<void> {
    const l = leg
    if (!l) return
    try {
      await l.setScreenShareEnabled(on)
    } catch {
      if (isCurrent(l)) error.value = { message: 'calls.screenShareFailed' }
    }
  }

  async function toggleScreenShare(): Promise<void> {
    const remote = presenter.value && !presenter.value.isLocal ? presenter.value : null
    if (!screenSharing.value && remote) {
      takeOverFrom.value = remote.userId
      return
    }
    await share(!screenSharing.value)
  }

  async function confirmTakeOver(): Promise<void> {
    takeOverFrom.value = null
    await share(true)
  }

  async function switchCamera(): Promise<void> {
    const l = leg
    try {
      await l?.switchCamera()
    } catch (e) {
      if (l && isCurrent(l)) error.value = { message: cameraMessage(e) }
    }
  }

  function minimize(): void {
    if (phase.value !== 'incoming' && phase.value !== 'idle') minimized.value = true
  }

  function restore(): void {
    minimized.value = false
  }

  function personFor(userId: string): CallPerson | null {
    const inCallPerson = call.value?.participants.find((p) => p.id === userId) ?? [call.value?.caller, call.value?.callee].find((p) => p?.id === userId)
    if (inCallPerson) return inCallPerson
    const member = useMembersStore().byId(userId)
    return member ? { id: member.id, display_name: member.display_name, avatar_url: member.avatar_url ?? null } : null
  }

  return {
    phase,
    call,
    invite,
    peer,
    isGroup,
    channelId,
    muted,
    speakerOn,
    cameraOn,
    screenSharing,
    presenter,
    takeOverFrom,
    quality,
    videoProfile,
    preferAudioOnly,
    audioOnly,
    networkNotice,
    audioOnlyLeg,
    minimized,
    participants,
    switchTo,
    liveCalls,
    incomingKind,
    inCall,
    rang,
    elapsed,
    error,
    startDirect,
    startGroup,
    join,
    confirmSwitch,
    accept,
    leave,
    toggleMute,
    toggleSpeaker,
    toggleCamera,
    toggleAudioOnly,
    toggleScreenShare,
    confirmTakeOver,
    switchCamera,
    minimize,
    restore,
    personFor,
    refreshLive,
    reconcile,
    subscribe,
  }
})

plugAuthPeers({ resetTeamStores: () => void useCallStore().leave() }, 'call')
