// What the team store tests share: a signed-in user with a current team, channel records, a service
// whose answers the test holds back and lets go, and a socket the test speaks for.
import { vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { installFakeFetch, jsonReply, type RecordedCall } from '@/services/api/testing/fakeFetch'
import type { ServerFrame } from '@/services/socket/socketFrames'
import { clearPrefs } from '@/services/storage/keyValueStore'
import { useAuthStore } from '../auth'
import type { Channel } from '../channelRecords'
import { useWorkspacesStore } from '../workspaces'

export const ME = 'me'

export function channel(id: string, fields: Partial<Channel> = {}): Channel {
  return {
    id,
    team_id: 't1',
    name: id,
    kind: 'standard',
    created_by: 'u0',
    created_at: '2026-01-01T00:00:00Z',
    is_default: false,
    is_archived: false,
    is_member: true,
    member_count: 3,
    role: 'member',
    last_message_seq: 0,
    last_read_seq: 0,
    unread_mentions: 0,
    pinned_at: null,
    pin_position: null,
    hidden_at: null,
    notify_level: 'all',
    ...fields,
  }
}

export function direct(id: string, peer: string, fields: Partial<Channel> = {}): Channel {
  return channel(id, {
    kind: 'direct',
    name: '',
    peer: { id: peer, display_name: peer.toUpperCase(), avatar_url: null, is_active: true },
    ...fields,
  })
}

/** A fresh pinia, empty preferences, "me" signed in with teams t1 (current) and t2. */
export async function signedInWithTeams(): Promise<void> {
  setActivePinia(createPinia())
  await clearPrefs()
  useAuthStore().user = { id: ME, team_id: 't1', role: 'member' }
  const workspaces = useWorkspacesStore()
  workspaces.list = [
    { id: 't1', name: 'One', role: 'member', nickname: 'Me', unread: 0 },
    { id: 't2', name: 'Two', role: 'admin', nickname: 'Me too', unread: 0 },
  ]
  workspaces.currentId = 't1'
}

type Answer = { status: number; body: unknown } | Error

/**
 * The service: `answer(path, ...)` sets what a path answers; `hold(path)` keeps the next answer of
 * that path back until the test lets it go.
 */
export function fakeService() {
  const answers = new Map<string, Answer>()
  const held = new Map<string, Array<() => void>>()
  const holding = new Set<string>()
  // Released before the request went out: it answers as soon as it does.
  const releasedEarly = new Set<string>()
  const key = (method: string, path: string) => `${method} ${path}`
  const reply = (answer: Answer | undefined) => {
    if (!answer) return jsonReply(404, { error: 'not found' })
    if (answer instanceof Error) throw answer
    return jsonReply(answer.status, answer.body)
  }
  const fake = installFakeFetch((call: RecordedCall) => {
    const k = key(call.method, call.path)
    const answer = () => reply(answers.get(k))
    if (!holding.has(k)) return answer
    holding.delete(k)
    if (releasedEarly.delete(k)) return answer
    return () =>
      new Promise<Response>((resolve, reject) => {
        const release = () => {
          try {
            resolve(answer())
          } catch (error) {
            reject(error)
          }
        }
        held.set(k, [...(held.get(k) ?? []), release])
      })
  })
  return {
    ...fake,
    answer(path: string, body: unknown, status = 200, method = 'GET') {
      answers.set(key(method, path), { status, body })
    },
    fail(path: string, error: Error, method = 'GET') {
      answers.set(key(method, path), error)
    },
    hold(path: string, method = 'GET') {
      holding.add(key(method, path))
    },
    /** Lets the held answers of a path go (the oldest `count` of them), with what the path answers now. */
    release(path: string, method = 'GET', count = Infinity) {
      const k = key(method, path)
      const waiting = held.get(k) ?? []
      const going = waiting.slice(0, count)
      if (going.length < waiting.length) held.set(k, waiting.slice(going.length))
      else held.delete(k)
      if (waiting.length === 0 && holding.has(k)) releasedEarly.add(k)
      going.forEach((go) => go())
    },
    bodies(path: string, method = 'GET') {
      return fake.calls
        .filter((c) => c.path === path && c.method === method)
        .map((c) => (typeof c.body === 'string' ? JSON.parse(c.body) : c.body))
    },
  }
}

/** A socket module stand-in: the stores' listeners, and what they send. */
export function fakeSocket() {
  const listeners = new Set<(frame: ServerFrame) => void>()
  const sent: Array<Record<string, unknown>> = []
  /** The clock when each frame went out. */
  const sentAt: number[] = []
  let open = true
  return {
    listeners,
    sent,
    sentAt,
    setOpen(next: boolean) {
      open = next
    },
    module: {
      onSocketMessage: (listener: (frame: ServerFrame) => void) => {
        listeners.add(listener)
        return () => listeners.delete(listener)
      },
      sendIfOpen: (frame: Record<string, unknown>) => {
        if (!open) return false
        sent.push(frame)
        sentAt.push(Date.now())
        return true
      },
      dropSocketQueue: vi.fn(),
    },
    receive(type: string, payload: Record<string, unknown>) {
      for (const listener of [...listeners]) listener({ type, payload })
    },
  }
}

/** Lets every answer already given and every step after it run. */
export async function settle(): Promise<void> {
  for (let i = 0; i < 3; i++) {
    if (vi.isFakeTimers()) await vi.advanceTimersByTimeAsync(0)
    else await new Promise((resolve) => setTimeout(resolve, 0))
  }
}
