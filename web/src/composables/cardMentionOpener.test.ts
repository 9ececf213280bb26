import { afterEach, beforeEach, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { getActivePinia } from 'pinia'
import { defineComponent } from 'vue'
import { createMemoryHistory, createRouter } from 'vue-router'
import { createAppI18n } from '@/i18n'
import { toast } from '@/components/shell/toast'
import { useBoardsStore } from '@/stores/boards/boards'
import { fakeService, signedInWithTeams } from '@/stores/testing/teamStoreFixture'
import { cardMentionOpener, type CardMentionTarget } from './cardMentionOpener'

vi.mock('@/services/cache/boardCache', () => import('@/stores/boards/testing/noBoardCache'))

const item = (id: string) => ({ id, team_id: 't1', name: id, created_by: 'u', updated_at: '', background_preset: null, background_image: null, starred_at: null, member_count: 1, column_count: 0, card_count: 0 })
let service: ReturnType<typeof fakeService>

beforeEach(async () => {
  await signedInWithTeams()
  service = fakeService()
  toast.visible = false
})
afterEach(() => vi.unstubAllGlobals())

it.each([
  { name: 'a board in the loaded list opens at the card', ready: ['b1'], served: [], mention: { board_id: 'b1', card_id: 'c1' }, route: '/board/b1?card=c1', asked: 0, toast: false },
  { name: 'a list not loaded yet is loaded first', ready: null, served: ['b1'], mention: { board_id: 'b1', card_id: 'c1' }, route: '/board/b1?card=c1', asked: 1, toast: false },
  { name: 'a board the user was just added to is found by asking again', ready: ['b2'], served: ['b1', 'b2'], mention: { board_id: 'b1', card_id: 'c1' }, route: '/board/b1?card=c1', asked: 1, toast: false },
  { name: 'a board the user cannot see says so', ready: ['b2'], served: ['b2'], mention: { board_id: 'b1', card_id: 'c1' }, route: '/home', asked: 1, toast: true },
  { name: 'a mention without its board does nothing', ready: ['b1'], served: [], mention: { card_id: 'c1' }, route: '/home', asked: 0, toast: false },
])('$name', async ({ ready, served, mention, route, asked, toast: told }) => {
  const boards = useBoardsStore()
  if (ready) {
    boards.reset()
    boards.list = ready.map(item)
    boards.listReady = true
  }
  service.answer('/teams/t1/boards', { boards: served.map(item) })
  const router = createRouter({ history: createMemoryHistory(), routes: [{ path: '/:rest(.*)*', component: { render: () => null } }] })
  await router.push('/home')
  let open: (m: CardMentionTarget) => Promise<void> = async () => undefined
  mount(defineComponent({ setup: () => ((open = cardMentionOpener().openCardMention), () => null) }), { global: { plugins: [getActivePinia()!, router, createAppI18n()] } })
  await open(mention)
  await flushPromises()
  expect(router.currentRoute.value.fullPath).toBe(route)
  expect(service.calls.filter((c) => c.path === '/teams/t1/boards').length).toBe(asked)
  expect(toast.visible && toast.message === createAppI18n().global.t('chat.cardNoAccess')).toBe(told)
})
