// The one socket to the service for the signed-in user and current team: opening with a fresh
// token, heartbeat and liveness probe, reconnect back-off, listeners, and the two ways to send.
import { socketOrigin } from '@/services/api/apiBase'
import { errorMessage } from '@/services/api/apiErrors'
import { isTokenExpiring, readToken, refreshSession } from '@/services/session'
import { isAttentive } from '@/services/lifecycle/lifecycle'
import { isNetworkOnline, onNetworkChange } from '@/services/lifecycle/networkStatus'
import { createEchoWatch } from './echoWatch'
import { frameTempId, listOutbox, type OutboxItem } from './outbox'
import { discardFrame, discardParked, dropMemoryQueue, flushOutbox, keepFrame, parkFrame, settleAnswered, type Frame } from './pendingFrames'
import { parseServerFrame, type ServerFrame } from './socketFrames'
import {
  BACKGROUND_CLOSE_MS,
  ECHO_WAIT_MS,
  FIRST_RECONNECT_MS,
  HEARTBEAT_MS,
  nextBackoff,
  PONG_WAIT_MS,
  PROBE_WAIT_MS,
  STALE_TICK_MS,
  TOKEN_MARGIN_S,
} from './socketTiming'

export type SocketStatus = 'offline' | 'connecting' | 'online'
type Timer = ReturnType<typeof setTimeout>

interface Probe {
  promise: Promise<boolean>
  resolve: (alive: boolean) => void
  timer: Timer
}

const s = {
  socket: null as WebSocket | null,
  wanted: false,
  team: null as string | null,
  lastToken: null as string | null,
  backoff: FIRST_RECONNECT_MS,
  reconnectTimer: null as Timer | null,
  waitingForNetwork: null as (() => void) | null,
  heartbeat: null as ReturnType<typeof setInterval> | null,
  pongTimer: null as Timer | null,
  lastTick: 0,
  probe: null as Probe | null,
  backgroundClose: null as Timer | null,
  generation: 0,
  failedOpens: 0,
  forcedRefreshUsed: false,
  /** The current socket has answered since it opened; only then does the back-off start over. */
  proven: false,
  flushing: false,
  clockOffset: 0,
  status: 'offline' as SocketStatus,
}

// A message not answered in time on an open socket makes it prove itself at once.
const echoes = createEchoWatch(ECHO_WAIT_MS, () => void probeSocket())

const messageListeners = new Set<(frame: ServerFrame) => void>()
const statusListeners = new Set<(status: SocketStatus) => void>()

function setStatus(next: SocketStatus): void {
  if (next === s.status) return
  s.status = next
  for (const listener of [...statusListeners]) {
    try {
      listener(next)
    } catch (error) {
      console.error('[ws] status listener error', error)
    }
  }
}

export function isSocketOpen(): boolean {
  return !!s.socket && s.socket.readyState === WebSocket.OPEN
}

/** The service closes a socket that carries a larger frame. */
export const MAX_FRAME_BYTES = 8 * 1024 * 1024

/**
 * A frame over the service's limit would close the socket, and a parked copy would close every
 * next one: it is answered here as the service answers a message it refuses, so the message shows
 * as failed and leaves the outbox.
 */
function sendRaw(frame: Frame, text = JSON.stringify(frame)): void {
  if (overLimit(text)) return refuseLocally(frame)
  if (!s.socket) return
  s.socket.send(text)
  const tempId = frameTempId(frame)
  if (tempId) echoes.sent(tempId)
}

function overLimit(text: string): boolean {
  // A UTF-16 unit takes at most three bytes in UTF-8: short texts need no encoding.
  return text.length * 3 > MAX_FRAME_BYTES && new TextEncoder().encode(text).length > MAX_FRAME_BYTES
}

function refuseLocally(frame: Frame): void {
  const payload = (frame.payload ?? {}) as Record<string, unknown>
  console.warn('[ws] frame over the service limit not sent', frame.type)
  deliver({
    type: 'error',
    payload: { temp_id: typeof payload.temp_id === 'string' ? payload.temp_id : null, code: 'frame_too_large', error: 'Message too large' },
  })
}

function sendPing(): void {
  if (isSocketOpen()) sendRaw({ type: 'ping', attentive: isAttentive() })
}

// ---- timers ------------------------------------------------------------------------------------

function cancelReconnect(): void {
  if (s.reconnectTimer) clearTimeout(s.reconnectTimer)
  s.reconnectTimer = null
  s.waitingForNetwork?.()
  s.waitingForNetwork = null
}

function stopPongTimer(): void {
  if (s.pongTimer) clearTimeout(s.pongTimer)
  s.pongTimer = null
}

function stopHeartbeat(): void {
  if (s.heartbeat) clearInterval(s.heartbeat)
  s.heartbeat = null
  stopPongTimer()
}

function startHeartbeat(): void {
  stopHeartbeat()
  s.lastTick = Date.now()
  s.heartbeat = setInterval(heartbeatTick, HEARTBEAT_MS)
}

function heartbeatTick(): void {
  const now = Date.now()
  const gap = now - s.lastTick
  s.lastTick = now
  if (gap > STALE_TICK_MS) {
    void probeSocket()
    return
  }
  if (!isSocketOpen()) return
  sendPing()
  stopPongTimer()
  s.pongTimer = setTimeout(() => {
    s.pongTimer = null
    console.warn('[ws] heartbeat timeout, forcing reconnect')
    tearDown()
    if (s.wanted) scheduleReconnect()
  }, PONG_WAIT_MS)
}

function settleProbe(alive: boolean): void {
  const probe = s.probe
  if (!probe) return
  s.probe = null
  clearTimeout(probe.timer)
  probe.resolve(alive)
}

export function cancelBackgroundClose(): void {
  if (s.backgroundClose) clearTimeout(s.backgroundClose)
  s.backgroundClose = null
}

// ---- opening and closing -----------------------------------------------------------------------

function tearDown(): void {
  stopHeartbeat()
  echoes.reset()
  cancelBackgroundClose()
  settleProbe(false)
  s.flushing = false
  const socket = s.socket
  if (!socket) return
  socket.onclose = null
  socket.onopen = null
  socket.onmessage = null
  socket.onerror = null
  try {
    socket.close()
  } catch {
    // Already closing.
  }
  s.socket = null
  setStatus('offline')
}

function scheduleReconnect(): void {
  if (s.reconnectTimer || s.waitingForNetwork) return
  setStatus('connecting')
  if (!isNetworkOnline()) {
    const remove = onNetworkChange((online) => {
      if (!online) return
      remove()
      s.waitingForNetwork = null
      scheduleReconnect()
    })
    s.waitingForNetwork = remove
    return
  }
  const delay = s.backoff
  s.backoff = nextBackoff(s.backoff)
  s.reconnectTimer = setTimeout(() => {
    s.reconnectTimer = null
    void open()
  }, delay)
}

async function chooseToken(): Promise<string | null> {
  let token = (await readToken()) || s.lastToken
  const forced = s.failedOpens > 0 && !s.forcedRefreshUsed
  if (token && !forced && !isTokenExpiring(token, TOKEN_MARGIN_S)) return token
  try {
    token = await refreshSession()
    if (forced) s.forcedRefreshUsed = true
  } catch (error) {
    console.warn('[ws] token refresh failed', errorMessage(error))
  }
  return token
}

async function open(): Promise<void> {
  const team = s.team
  if (!team) return
  cancelReconnect()
  const generation = ++s.generation
  tearDown()
  setStatus('connecting')

  const token = await chooseToken()
  if (!token || !s.wanted || generation !== s.generation) return
  // A reconnect scheduled while the token was being fetched would replace this socket.
  cancelReconnect()

  s.lastToken = token
  const address = `${socketOrigin()}/ws/team/${encodeURIComponent(team)}`
  // The token travels only in the query, which never reaches the log.
  console.info('[ws] opening', address)
  const socket = new WebSocket(`${address}?token=${encodeURIComponent(token)}`)
  s.socket = socket
  s.proven = false
  let opened = false

  socket.onopen = () => {
    opened = true
    console.info('[ws] open')
    s.failedOpens = 0
    s.forcedRefreshUsed = false
    setStatus('online')
    startHeartbeat()
    sendPing()
    flush(team, socket)
  }
  socket.onmessage = (event: MessageEvent) => onFrame(event.data)
  socket.onerror = () => console.warn('[ws] error')
  socket.onclose = (event: CloseEvent) => {
    console.info('[ws] close', event.code, event.reason)
    if (s.socket !== socket) return
    stopHeartbeat()
    echoes.reset()
    settleProbe(false)
    s.flushing = false
    s.socket = null
    if (!opened) s.failedOpens++
    if (!s.wanted) {
      setStatus('offline')
      return
    }
    scheduleReconnect()
  }
}

function flush(team: string, socket: WebSocket): void {
  s.flushing = true
  const stillCurrent = () => s.socket === socket && s.team === team && isSocketOpen()
  flushOutbox(team, {
    stillCurrent,
    send: (frame) => sendRaw(frame),
  })
    .catch((error) => console.error('[ws] outbox flush failed', error))
    .finally(() => {
      if (s.socket === socket) s.flushing = false
    })
}

function onFrame(data: unknown): void {
  stopPongTimer()
  if (s.probe) {
    settleProbe(true)
    // Alive after all: what it has not answered goes again, the service stores a repeat once.
    if (isSocketOpen() && s.socket && s.team) {
      startHeartbeat()
      if (!s.flushing) flush(s.team, s.socket)
    }
  }
  const parsed = parseServerFrame(data)
  if (parsed.kind === 'malformed') {
    console.warn('[ws] malformed message', typeof data === 'string' ? data.slice(0, 200) : typeof data, parsed.error)
    return
  }
  if (parsed.kind === 'unknown') {
    console.warn('[ws] unknown message type', parsed.type)
    return
  }
  if (parsed.kind === 'pong') {
    if (!s.proven) {
      s.proven = true
      s.backoff = FIRST_RECONNECT_MS
    }
    const at = typeof parsed.frame.timestamp === 'string' ? Date.parse(parsed.frame.timestamp) : NaN
    if (Number.isFinite(at)) s.clockOffset = at - Date.now()
    return
  }
  deliver(parsed.frame)
}

function deliver(frame: ServerFrame): void {
  const answered = settleAnswered(s.team, frame)
  if (answered) echoes.answered(answered)
  for (const listener of [...messageListeners]) {
    try {
      listener(frame)
    } catch (error) {
      console.error('[ws] message listener error', error)
    }
  }
}

// ---- public ------------------------------------------------------------------------------------

export function connectSocket(team: string | null | undefined, token: string | null | undefined): void {
  if (!team || !token) {
    console.warn('[ws] missing teamId or token, aborting')
    return
  }
  if (isSocketOpen() && s.team === team) {
    s.lastToken = token
    console.info('[ws] already connected')
    return
  }
  s.team = team
  s.lastToken = token
  s.wanted = true
  void open()
}

export function disconnectSocket(): void {
  s.wanted = false
  cancelReconnect()
  cancelBackgroundClose()
  s.generation++
  tearDown()
  setStatus('offline')
}

export function stopReconnecting(): void {
  s.wanted = false
  cancelReconnect()
}

/**
 * A message is kept in its team's outbox before it is written to the socket, even an open one: a
 * socket may be dead without knowing it yet, and the program may be killed at any moment. It stays
 * there until the service answers it, and every open sends again whatever is still there.
 */
export function sendOrQueue(frame: Frame): boolean {
  const text = JSON.stringify(frame)
  if (overLimit(text)) {
    refuseLocally(frame)
    return false
  }
  const canSend = isSocketOpen() && !s.flushing
  if (s.team && frameTempId(frame)) keepFrame(s.team, frame)
  else if (!canSend) parkFrame(s.team, frame)
  if (!canSend) return false
  sendRaw(frame, text)
  return true
}

export function sendIfOpen(frame: Frame): boolean {
  if (!isSocketOpen()) return false
  sendRaw(frame)
  return true
}

export function onSocketMessage(listener: (frame: ServerFrame) => void): () => void {
  messageListeners.add(listener)
  return () => messageListeners.delete(listener)
}

export function onSocketStatus(listener: (status: SocketStatus) => void): () => void {
  statusListeners.add(listener)
  try {
    listener(s.status)
  } catch (error) {
    console.error('[ws] status listener error', error)
  }
  return () => statusListeners.delete(listener)
}

export function socketStatus(): SocketStatus {
  return s.status
}

export function probeSocket(): Promise<boolean> {
  if (!s.wanted) return Promise.resolve(false)
  if (!isSocketOpen()) {
    cancelReconnect()
    s.backoff = FIRST_RECONNECT_MS
    void open()
    return Promise.resolve(false)
  }
  if (s.probe) return s.probe.promise
  let resolve!: (alive: boolean) => void
  const promise = new Promise<boolean>((r) => (resolve = r))
  const timer = setTimeout(() => {
    console.warn('[ws] liveness probe timed out, forcing reconnect')
    settleProbe(false)
    tearDown()
    if (s.wanted) scheduleReconnect()
  }, PROBE_WAIT_MS)
  s.probe = { promise, resolve, timer }
  sendPing()
  return promise
}

export function pingNow(): void {
  sendPing()
}

export function serverNow(): number {
  return Date.now() + s.clockOffset
}

/** Workspace switch: frames not yet tied to a team are dropped. */
export function dropSocketQueue(): void {
  dropMemoryQueue()
}

/** One unsent message the user threw away. */
export function discardQueued(tempId: string): Promise<void> {
  return discardFrame(s.team, tempId)
}

/** A team's frames the service has not answered yet, oldest first. */
export function unsentFrames(team: string): Promise<OutboxItem[]> {
  return listOutbox(team)
}

/** Sign-out: nothing unsent survives. */
export function discardPending(): Promise<void> {
  return discardParked(s.team)
}

// Mobile shell only; the desktop keeps its socket while the window is hidden.
export function scheduleBackgroundClose(): void {
  cancelBackgroundClose()
  s.backgroundClose = setTimeout(() => {
    s.backgroundClose = null
    closeSocketNow()
  }, BACKGROUND_CLOSE_MS)
}

export function closeSocketNow(): void {
  cancelReconnect()
  s.generation++
  tearDown()
}
