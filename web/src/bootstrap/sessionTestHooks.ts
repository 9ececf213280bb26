// Test build only: what the end-to-end tests reach of the session layer before screens exist that use
// it. Each hook does what a screen will do with the real client, store and socket. The production
// build drops the whole block.
import { apiRequest, errorMessage, errorStatus } from '@/services/api'
import type { OutboxItem } from '@/services/socket/outbox'
import { listOutbox } from '@/services/socket/outbox'
import { connectSocket, sendOrQueue, socketStatus, type SocketStatus } from '@/services/socket/teamSocket'
import { setPref } from '@/services/storage/keyValueStore'
import { useAuthStore } from '@/stores/auth'
import { mountedRouter } from './testHooks'

export type RequestOutcome = { ok: true; answer: unknown } | { ok: false; error: string; status: number }

export interface SessionTestHooks {
  /** One REST request through the request core, with its token refresh and retry. */
  request(method: string, path: string, body?: unknown): Promise<RequestOutcome>
  setPref(key: string, value: string): Promise<void>
  /** What the account screen does: sign out, then go to the sign-in address. */
  signOut(): Promise<string>
  /** What the app root does for the signed-in user's current team. */
  connectTeam(team: string): void
  socketStatus(): SocketStatus
  /** What the chat store does with a new message. */
  send(frame: Record<string, unknown>): boolean
  outbox(team: string): Promise<OutboxItem[]>
}

declare global {
  interface Window {
    halvorenTestSession?: SessionTestHooks
  }
}

if (import.meta.env.MODE === 'test') {
  window.halvorenTestSession = {
    async request(method, path, body) {
      try {
        return { ok: true, answer: await apiRequest(path, { method, body }) }
      } catch (error) {
        return { ok: false, error: errorMessage(error), status: errorStatus(error) }
      }
    },
    setPref,
    async signOut() {
      await useAuthStore().logout()
      const router = mountedRouter()
      await router.replace('/')
      return router.currentRoute.value.fullPath
    },
    connectTeam(team) {
      connectSocket(team, useAuthStore().token)
    },
    socketStatus,
    send: sendOrQueue,
    outbox: listOutbox,
  }
}
