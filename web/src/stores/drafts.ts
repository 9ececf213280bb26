// What the user has typed and not sent, per conversation: every channel, direct message (also one not
// created yet) and thread has its own text, so a switch shows that conversation's own draft and never
// carries one conversation's text into another. Drafts outlive a team switch; keys carry the user,
// so another account signed in on this machine never sees them.
import { defineStore } from 'pinia'
import { computed, reactive, type WritableComputedRef } from 'vue'

export type DraftPlace = { channel: string } | { thread: string } | { peer: string }

/** The key of one conversation's draft for one user; "" when there is no conversation. */
export function draftKey(user: string, place: DraftPlace): string {
  const [kind, id] = 'channel' in place ? ['channel', place.channel] : 'thread' in place ? ['thread', place.thread] : ['peer', place.peer]
  return user && id ? `${user}|${kind}|${id}` : ''
}

export const useDraftsStore = defineStore('drafts', () => {
  const texts = reactive(new Map<string, string>())

  const read = (key: string): string => (key ? (texts.get(key) ?? '') : '')

  function write(key: string, text: string): void {
    if (!key) return
    if (text) texts.set(key, text)
    else texts.delete(key)
  }

  /** The draft of whichever conversation `key` names now, as a composer's model. */
  function model(key: () => string): WritableComputedRef<string> {
    return computed({ get: () => read(key()), set: (text) => write(key(), text) })
  }

  return { read, write, model }
})
