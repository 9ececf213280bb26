// Board cards for a "#" trigger: searched 200 ms after the query settles; an answer for an older
// query is dropped.
import { onBeforeUnmount, ref, watch, type Ref } from 'vue'
import { apiGet, withQuery } from '@/services/api'
import { createRequestGeneration } from '@/utils/requestGeneration'
import type { MentionCandidate, Trigger } from './mentionEditing'

export const CARD_SEARCH_DELAY_MS = 200

interface CardAnswer {
  cards?: { id: string; title: string; board_name: string; column_name: string }[]
}

export type CardSearch = (team: string, query: string) => Promise<CardAnswer>

const searchService: CardSearch = (team, query) => apiGet<CardAnswer>(withQuery(`/teams/${encodeURIComponent(team)}/boards/cards`, { q: query }))

export function cardCandidates(active: Ref<Trigger | null>, team: () => string, search: CardSearch = searchService) {
  const candidates = ref<MentionCandidate[]>([])
  const query = () => (active.value?.trigger === '#' ? active.value.query.trim() : null)
  const guard = createRequestGeneration(query)
  let timer: ReturnType<typeof setTimeout> | null = null

  watch(query, (q) => {
    if (timer !== null) clearTimeout(timer)
    timer = null
    guard.invalidate()
    if (q === null) {
      candidates.value = []
      return
    }
    timer = setTimeout(() => void run(), CARD_SEARCH_DELAY_MS)
  })

  async function run() {
    const ticket = guard.beginLatest()
    let found: MentionCandidate[] = []
    try {
      const answer = await search(team(), ticket.scope ?? '')
      found = (answer.cards ?? []).map((c) => ({ kind: 'card', card_id: c.id, label: c.title, hint: `${c.board_name} · ${c.column_name}` }))
    } catch {
      found = []
    }
    guard.applyIfCurrent(ticket, found, (cards) => (candidates.value = cards))
  }

  onBeforeUnmount(() => {
    if (timer !== null) clearTimeout(timer)
  })
  return candidates
}
