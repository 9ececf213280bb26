// Checks on what a frame carries before any of it reaches the store: a frame that fails is dropped
// whole, with one "[chat]" line, and changes nothing.
import { isMessage } from './answerShapes'
import type { ChatMessage } from './messageModel'

/** Far above anything the service stores; a frame this big is not a message. */
export const MAX_FRAME_CONTENT = 65536

export const isText = (v: unknown): v is string => typeof v === 'string' && v !== ''

export function dropFrame(type: string, why: string): void {
  console.warn('[chat] dropped frame', type, why)
}

/** A live message the store can place: an id, a channel, a finite seq and content of a sane size. */
export function readLiveMessage(p: Record<string, unknown>): ChatMessage | string {
  if (!isMessage(p)) return 'no id'
  if (!isText(p.channel_id)) return 'no channel'
  if (typeof p.seq !== 'number' || !Number.isFinite(p.seq) || p.seq <= 0) return 'no usable seq'
  if (p.content !== undefined && p.content !== null && typeof p.content !== 'string') return 'content is not text'
  if (typeof p.content === 'string' && p.content.length > MAX_FRAME_CONTENT) return 'content too large'
  if (p.thread_root_id !== undefined && p.thread_root_id !== null && typeof p.thread_root_id !== 'string') return 'bad thread'
  return p as ChatMessage
}

export function textList(v: unknown): string[] {
  return Array.isArray(v) ? v.filter(isText) : []
}
