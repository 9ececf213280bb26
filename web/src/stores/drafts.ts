// What the user has typed and not sent, per conversation: every channel, direct message (also one not
// created yet) and thread has its own text, so a switch shows that conversation's own draft and never
// carries one conversation's text into another. A draft keeps its mentions with its text, so a mention
// typed before a switch is still one after it. Drafts outlive a team switch; keys carry the user, so
// another account signed in on this machine never sees them.
import { defineStore } from 'pinia'
import { computed, reactive, type WritableComputedRef } from 'vue'
import type { DraftMention } from '@/components/composer/mentionEditing'

export type DraftPlace = { channel: string } | { thread: string } | { peer: string }

/** The key of one conversation's draft for one user; "" when there is no conversation. */
export function draftKey(user: string, place: DraftPlace): string {
  const [kind, id] = 'channel' in place ? ['channel', place.channel] : 'thread' in place ? ['thread', place.thread] : ['peer', place.peer]
  return user && id ? `${user}|${kind}|${id}` : ''
}

interface Draft {
  text: string
  mentions: readonly DraftMention[]
}

const NO_MENTIONS: readonly DraftMention[] = Object.freeze([])

export const useDraftsStore = defineStore('drafts', () => {
  const drafts = reactive(new Map<string, Draft>())

  const read = (key: string): string => (key ? (drafts.get(key)?.text ?? '') : '')
  const mentionsOf = (key: string): readonly DraftMention[] => (key ? (drafts.get(key)?.mentions ?? NO_MENTIONS) : NO_MENTIONS)

  function write(key: string, text: string): void {
    if (!key) return
    const draft = drafts.get(key)
    if (!text) drafts.delete(key)
    else if (draft) draft.text = text
    else drafts.set(key, { text, mentions: NO_MENTIONS })
  }

  /** The mentions of a draft's text as the composer tracks them; a draft with no text keeps none. */
  function writeMentions(key: string, mentions: readonly DraftMention[]): void {
    const draft = key ? drafts.get(key) : undefined
    if (draft) draft.mentions = mentions
  }

  /** The draft of whichever conversation `key` names now, as a composer's model. */
  function model(key: () => string): WritableComputedRef<string> {
    return computed({ get: () => read(key()), set: (text) => write(key(), text) })
  }

  return { read, write, mentionsOf, writeMentions, model }
})
