import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { mount, type VueWrapper } from '@vue/test-utils'
import { getActivePinia } from 'pinia'
import { createAppI18n } from '@/i18n'
import AddToBoardFlow from '@/components/board/AddToBoardFlow.vue'
import MessageMenuHost from '@/components/menu/MessageMenuHost.vue'
import { toast } from '@/components/shell/toast'
import { childStub, childStubs, fireFrom, settle } from '@/screens/testing/screenHarness'
import { useAuthStore } from '@/stores/auth'
import { boardDoc } from '@/stores/boards/testing/boardFixture'
import { useChatStore } from '@/stores/chat/chatStore'
import { fakeService, signedInWithTeams } from '@/stores/testing/teamStoreFixture'
import { messageSource, type AddToBoardSource } from './addToBoard'

vi.mock('@/services/cache/boardCache', () => import('@/stores/boards/testing/noBoardCache'))
vi.mock('@/stores/boards/boardMedia', () => ({ boardPrefetch: async () => undefined, probeImage: async () => ({}), uploadBackgroundPhoto: async () => ({}) }))

const ours = 'http://localhost:8080/teams/t1/objects/1/a.png'
const theirs = 'http://localhost:8080/teams/t9/objects/2/b.png'
const message = {
  id: 'm1',
  channel_id: 'general',
  sender_id: 'u2',
  sender_name: 'Kim',
  content: `  ${'x'.repeat(250)}  `,
  attachments: [
    { url: ours, name: 'a.png', size: 3, mime_type: 'image/png' },
    { url: theirs, name: 'b.png', size: 3, mime_type: 'image/png' },
  ],
}
const listItem = { id: 'b1', team_id: 't1', name: 'Roadmap', created_by: 'me', updated_at: '', background_preset: null, background_image: null, starred_at: null, member_count: 1, column_count: 2, card_count: 3 }

let service: ReturnType<typeof fakeService>
let wrapper: VueWrapper
const byTest = (id: string) => document.body.querySelector<HTMLElement>(`[data-testid="${id}"]`)
const allByTest = (id: string) => [...document.body.querySelectorAll<HTMLElement>(`[data-testid="${id}"]`)]
async function click(el: HTMLElement | null | undefined) {
  if (!el) throw new Error('nothing to click')
  el.click()
  await settle()
}

beforeEach(async () => {
  await signedInWithTeams()
  service = fakeService()
  useAuthStore().token = 'token'
  toast.message = ''
})
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
})

async function mountFlow() {
  wrapper = mount(AddToBoardFlow, {
    props: { teamId: 't1' },
    global: { plugins: [getActivePinia()!, createAppI18n()], stubs: childStubs(['BoardCardSheet']) },
    attachTo: document.body,
  })
  await settle()
  return wrapper.vm as unknown as { start: (source: AddToBoardSource) => Promise<void> }
}
const sheet = () => wrapper.findComponent({ name: 'BoardCardSheet' })

describe('add to board', () => {
  it('goes from a message to a new card in the chosen column', async () => {
    service.answer('/teams/t1/boards', { boards: [listItem] })
    service.answer('/teams/t1/boards/b1', { board: boardDoc() })
    service.answer('/teams/t1/boards/b1/columns/b/cards', { board: boardDoc() }, 200, 'POST')
    const flow = await mountFlow()
    await flow.start(messageSource(message as never, 'general'))
    await settle()
    await click(allByTest('add-to-board-board')[0])
    expect(allByTest('add-to-board-column').map((e) => [...e.querySelectorAll('span')].map((x) => x.textContent).join(' '))).toEqual(['Column a 2', 'Column b 1'])
    await click(allByTest('add-to-board-column')[1])
    expect(byTest('add-to-board-sheet')).toBeNull()
    expect(sheet().props('modelValue')).toBe(true)
    const attrs = sheet().vm.$attrs
    expect([attrs['initial-title'] ?? attrs.initialTitle, (attrs['initial-attachments'] ?? attrs.initialAttachments) as unknown[]]).toEqual([
      'x'.repeat(200),
      [expect.objectContaining({ url: ours })],
    ])
    const done = vi.fn()
    await fireFrom(wrapper, 'BoardCardSheet', 'submit', { title: 'x'.repeat(200) }, done)
    expect(service.bodies('/teams/t1/boards/b1/columns/b/cards', 'POST')).toEqual([{ title: 'x'.repeat(200), message_id: 'm1' }])
    expect([done.mock.calls, sheet().props('modelValue'), toast.message]).toEqual([[[true]], false, 'Added to the board'])
  })

  it('a refused card stays in its sheet and says why', async () => {
    service.answer('/teams/t1/boards', { boards: [listItem] })
    service.answer('/teams/t1/boards/b1', { board: boardDoc() })
    service.answer('/teams/t1/boards/b1/columns/a/cards', { error: 'Column is full' }, 409, 'POST')
    const flow = await mountFlow()
    await flow.start(messageSource(message as never, 'general'))
    await settle()
    await click(allByTest('add-to-board-board')[0])
    await click(allByTest('add-to-board-column')[0])
    const done = vi.fn()
    await fireFrom(wrapper, 'BoardCardSheet', 'submit', { title: 'T' }, done)
    expect([done.mock.calls, sheet().props('modelValue'), toast.message]).toEqual([[[false]], true, 'Column is full'])
  })

  it('a board list that cannot load says so; back returns from the columns; a new board is made and chosen', async () => {
    service.answer('/teams/t1/boards', { error: 'down' }, 500)
    const flow = await mountFlow()
    await flow.start(messageSource(message as never, 'general'))
    await settle()
    expect(byTest('add-to-board-error')?.textContent).toBe('Could not load your boards')

    service.answer('/teams/t1/boards', { boards: [] })
    service.answer('/teams/t1/boards', { board: boardDoc({ id: 'b7', name: 'Launch', columns: [] }) }, 200, 'POST')
    await flow.start(messageSource(message as never, 'general'))
    await settle()
    await click(byTest('add-to-board-new'))
    const name = byTest('board-name-input') as HTMLInputElement
    name.value = 'Launch'
    name.dispatchEvent(new Event('input'))
    await settle()
    await click(byTest('board-name-confirm'))
    expect(service.bodies('/teams/t1/boards', 'POST')).toEqual([{ name: 'Launch' }])
    expect(byTest('add-to-board-sheet')?.dataset.view).toBe('columns')
    expect(document.body.textContent).toContain('This board has no columns yet')
    await click(byTest('add-to-board-back'))
    expect(byTest('add-to-board-sheet')?.dataset.view).toBe('boards')
  })

  it('the message menu item starts the flow with the message as its source', async () => {
    const started: AddToBoardSource[] = []
    vi.spyOn(useChatStore(), 'findMessage').mockImplementation((id) => (id === 'm1' ? (message as never) : null))
    wrapper = mount(MessageMenuHost, {
      global: {
        plugins: [getActivePinia()!, createAppI18n()],
        stubs: {
          MessageContextMenu: childStub('MessageContextMenu'),
          AddToBoardFlow: childStub('AddToBoardFlow', { start: (s: AddToBoardSource) => void started.push(s) }),
        },
      },
    })
    ;(wrapper.vm as unknown as { open: (r: { id: string }) => void }).open({ id: 'm1' })
    await settle()
    expect(wrapper.findComponent({ name: 'MessageContextMenu' }).vm.$attrs['board-ready']).not.toBe(false)
    await fireFrom(wrapper, 'MessageContextMenu', 'add-to-board')
    expect(started).toEqual([expect.objectContaining({ id: 'm1', message_id: 'm1', channel_id: 'general', sender_name: 'Kim', attachment_count: 2 })])
    expect(wrapper.findComponent({ name: 'MessageContextMenu' }).exists()).toBe(false)
  })
})
