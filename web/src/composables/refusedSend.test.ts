import { describe, expect, it } from 'vitest'
import { reactive, ref } from 'vue'
import type { ChatMessage } from '@/stores/chat/messageModel'
import { refusedSend } from './refusedSend'

function setup(draftText = '') {
  const list = reactive<ChatMessage[]>([{ id: 'local-1', content: 'a very long text', status: 'pending' } as ChatMessage])
  const draft = ref(draftText)
  let notices = 0
  const follow = refusedSend({
    find: (id) => list.find((m) => m.id === id) ?? null,
    discard: (id) => list.splice(list.findIndex((m) => m.id === id), 1),
    draftOf: () => draft,
    notify: () => notices++,
  })
  follow(list[0])
  return { list, draft, notices: () => notices }
}

describe('refusedSend', () => {
  it.each([
    ['refused, composer empty: the text comes back, the copy goes', '', 'failed', 'a very long text', 0, 1],
    ['refused while writing something new: the failed copy stays', 'next', 'failed', 'next', 1, 1],
    ['stored by the service', '', 'sent', '', 1, 0],
  ])('%s', (_n, typed, status, draftAfter, listLength, notices) => {
    const c = setup(typed)
    c.list[0].status = status as ChatMessage['status']
    expect([c.draft.value, c.list.length, c.notices()]).toEqual([draftAfter, listLength, notices])
  })

  it('an echo that replaces the pending copy ends the watch', () => {
    const c = setup()
    c.list.splice(0, 1, { id: 'srv-1', content: 'a very long text', status: 'sent' } as ChatMessage)
    c.list.push({ id: 'local-1', content: 'x', status: 'failed' } as ChatMessage)
    expect([c.draft.value, c.notices()]).toEqual(['', 0])
  })
})
