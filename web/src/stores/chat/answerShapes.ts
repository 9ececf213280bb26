// Reading the service's message answers; an answer of the wrong shape fails with a text that says
// what came instead.
import type { ChatMessage } from './messageModel'

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v)

/** "an empty body", "an array of 2", "a number", "an empty object", "an object with { a, b }". */
export function describeAnswer(body: unknown): string {
  if (body === undefined || body === null || body === '') return 'an empty body'
  if (Array.isArray(body)) return `an array of ${body.length}`
  if (!isObject(body)) return `a ${typeof body}`
  const keys = Object.keys(body)
  if (keys.length === 0) return 'an empty object'
  return `an object with { ${keys.slice(0, 6).join(', ')} }`
}

export interface MessagePage {
  messages: ChatMessage[]
  hasMore: boolean
}

export function readMessagePage(body: unknown): MessagePage {
  if (!isObject(body) || !Array.isArray(body.messages)) {
    throw new Error(`Unexpected response loading messages: got ${describeAnswer(body)}`)
  }
  return { messages: body.messages.filter(isMessage), hasMore: body.has_more === true }
}

export interface ContextAnswer {
  message: ChatMessage
  before: ChatMessage[]
  after: ChatMessage[]
  hasMoreBefore: boolean
  hasMoreAfter: boolean
}

export function readContext(body: unknown): ContextAnswer {
  if (!isObject(body) || !isMessage(body.message) || !Array.isArray(body.before) || !Array.isArray(body.after)) {
    throw new Error(`Unexpected response loading message context: got ${describeAnswer(body)}`)
  }
  return {
    message: body.message,
    before: body.before.filter(isMessage),
    after: body.after.filter(isMessage),
    hasMoreBefore: body.has_more_before === true,
    hasMoreAfter: body.has_more_after === true,
  }
}

export interface ThreadAnswer {
  root: ChatMessage | null
  replies: ChatMessage[]
  hasMore: boolean
}

export function readThread(body: unknown): ThreadAnswer {
  const answer = isObject(body) ? body : {}
  return {
    root: isMessage(answer.root) ? answer.root : null,
    replies: Array.isArray(answer.replies) ? answer.replies.filter(isMessage) : [],
    hasMore: answer.has_more === true,
  }
}

/** A record the store can hold: an object with a non-empty text id. */
export function isMessage(v: unknown): v is ChatMessage {
  return isObject(v) && typeof v.id === 'string' && v.id !== ''
}
