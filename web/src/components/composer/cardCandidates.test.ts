import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { effectScope, nextTick, ref } from 'vue'
import { cardCandidates } from './cardCandidates'
import type { Trigger } from './mentionEditing'

beforeEach(() => vi.useFakeTimers())
afterEach(() => vi.useRealTimers())

const card = (title: string) => ({ id: `id-${title}`, title, board_name: 'Plan', column_name: 'Doing' })

function setup(search: (team: string, q: string) => Promise<{ cards: ReturnType<typeof card>[] }>) {
  const active = ref<Trigger | null>(null)
  const spy = vi.fn(search)
  const scope = effectScope()
  const list = scope.run(() => cardCandidates(active, () => 't1', spy))!
  const type = async (trigger: string, query: string) => {
    active.value = { trigger, query, start: 0, end: query.length + 1 }
    await nextTick()
  }
  return { active, list, spy, type }
}

describe('cardCandidates', () => {
  it('"#" alone searches all cards after 200 ms and labels them with board and column', async () => {
    const s = setup(async () => ({ cards: [card('Launch')] }))
    await s.type('#', '')
    await vi.advanceTimersByTimeAsync(199)
    expect(s.spy).not.toHaveBeenCalled()
    await vi.advanceTimersByTimeAsync(1)
    expect(s.spy).toHaveBeenCalledWith('t1', '')
    expect(s.list.value).toEqual([{ kind: 'card', card_id: 'id-Launch', label: 'Launch', hint: 'Plan · Doing' }])
  })

  it('an answer for a query the user typed past is dropped', async () => {
    const answers: Record<string, () => void> = {}
    const s = setup((_t, q) => new Promise((r) => (answers[q] = () => r({ cards: [card(q || 'all')] }))))
    await s.type('#', 'la')
    await vi.advanceTimersByTimeAsync(200)
    await s.type('#', 'lau')
    await vi.advanceTimersByTimeAsync(200)
    answers.lau()
    answers.la()
    await vi.advanceTimersByTimeAsync(0)
    expect(s.list.value.map((c) => c.label)).toEqual(['lau'])
  })

  it('a failed search and leaving the "#" trigger both leave no cards', async () => {
    const s = setup(async () => {
      throw new Error('down')
    })
    await s.type('#', 'x')
    await vi.advanceTimersByTimeAsync(200)
    expect(s.list.value).toEqual([])
    const ok = setup(async () => ({ cards: [card('A')] }))
    await ok.type('#', '')
    await vi.advanceTimersByTimeAsync(200)
    await ok.type('@', 'a')
    expect(ok.list.value).toEqual([])
  })
})
