// What a key press in a composer field means. Pure, so the order of the rules can be tested.

export interface KeyLike {
  key: string
  shiftKey?: boolean
  isComposing?: boolean
  keyCode?: number
}

export type FrontList = 'emoji' | 'mention' | null

/** Key code of a key press an input method took (some engines report no `isComposing`). */
const IME_KEY_CODE = 229

/** An input method owns this key: the composition flag, the event's own flag, or its key code. */
export function imeOwnsKey(event: KeyLike, composing: boolean): boolean {
  return composing || !!event.isComposing || event.keyCode === IME_KEY_CODE
}

/** When both lists are open, the one whose trigger starts later is in front. */
export function frontList(emojiStart: number | null, mentionStart: number | null): FrontList {
  if (emojiStart === null) return mentionStart === null ? null : 'mention'
  if (mentionStart === null) return 'emoji'
  return emojiStart > mentionStart ? 'emoji' : 'mention'
}

/** Enter alone sends; Shift+Enter is a newline. */
export function isSendKey(event: KeyLike): boolean {
  return event.key === 'Enter' && !event.shiftKey
}
