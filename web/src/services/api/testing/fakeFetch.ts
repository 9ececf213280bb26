// A scripted fetch for request tests: answers by path, records every call.
import { vi } from 'vitest'

export interface RecordedCall {
  url: string
  path: string
  method: string
  headers: Record<string, string>
  body: unknown
}

export type Reply = Response | Error | (() => Response | Promise<Response>)
export type Route = (call: RecordedCall) => Reply

export function jsonReply(status: number, value: unknown): Response {
  return new Response(JSON.stringify(value), { status, headers: { 'Content-Type': 'application/json' } })
}

export function textReply(status: number, text: string): Response {
  return new Response(status === 204 ? null : text, { status })
}

export function installFakeFetch(route: Route) {
  const calls: RecordedCall[] = []
  const fetchMock = vi.fn(async (input: RequestInfo | URL, init: RequestInit = {}) => {
    const url = String(input)
    const call: RecordedCall = {
      url,
      path: new URL(url).pathname + new URL(url).search,
      method: init.method ?? 'GET',
      headers: { ...(init.headers as Record<string, string>) },
      body: init.body,
    }
    calls.push(call)
    const reply = route(call)
    if (reply instanceof Error) throw reply
    return typeof reply === 'function' ? reply() : reply
  })
  vi.stubGlobal('fetch', fetchMock)
  return { calls, fetchMock, callsTo: (path: string) => calls.filter((c) => c.path === path) }
}
