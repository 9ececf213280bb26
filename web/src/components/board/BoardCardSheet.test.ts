import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { mount, type VueWrapper } from '@vue/test-utils'
import { getActivePinia } from 'pinia'
import { createAppI18n } from '@/i18n'
import { toast } from '@/components/shell/toast'
import { childStubs, fireFrom, settle } from '@/screens/testing/screenHarness'
import { useAuthStore } from '@/stores/auth'
import { useBoardsStore } from '@/stores/boards/boards'
import type { Card } from '@/stores/boards/boardRecords'
import { boardDoc, card as cardOf } from '@/stores/boards/testing/boardFixture'
import { fakeService, signedInWithTeams } from '@/stores/testing/teamStoreFixture'
import BoardCardSheet from './BoardCardSheet.vue'

vi.mock('@/services/cache/boardCache', () => import('@/stores/boards/testing/noBoardCache'))
vi.mock('@/stores/boards/boardMedia', () => ({ boardPrefetch: async () => undefined, probeImage: async () => ({}), uploadBackgroundPhoto: async () => ({}) }))

const B = '/teams/t1/boards/b1'
const file = (n: number) => ({ url: `http://localhost:8080/teams/t1/objects/${n}/f${n}.pdf`, name: `f${n}.pdf`, size: 10, mime_type: 'application/pdf' })
const CHILDREN = ['BoardAssigneeMenu', 'BoardLabelMenu', 'BoardCardAttachments', 'BoardFilePickerSheet', 'ShareCardSheet', 'BoardCardComments', 'BoardCardAttachmentsViewer']

let service: ReturnType<typeof fakeService>
let wrapper: VueWrapper
const fieldCalls: string[] = []

async function mountSheet(card: Card, props: Record<string, unknown> = {}) {
  const boards = useBoardsStore()
  service.answer(B, { board: boardDoc() })
  await boards.load('t1', 'b1')
  const doc = boards.boards.b1!.board!
  wrapper = mount(BoardCardSheet, {
    props: { modelValue: true, card, teamId: 't1', boardId: 'b1', columns: doc.columns, labels: doc.labels, ...props },
    global: {
      plugins: [getActivePinia()!, createAppI18n()],
      stubs: {
        ...childStubs(CHILDREN),
        ...childStubs(['BoardMentionField'], {
          BoardMentionField: {
            payload: (text: string) => ({ content: text.trim(), mentions: [{ kind: 'user', user_id: 'u2', start_offset: 0, length: 3 }] }),
            seed: (text: string) => void fieldCalls.push(`seed ${text}`),
            focus: () => void fieldCalls.push('focus'),
            reset: () => undefined,
          },
        }),
      },
    },
    attachTo: document.body,
  })
  await settle()
}

const byTest = (id: string) => document.body.querySelector<HTMLElement>(`[data-testid="${id}"]`)
async function click(id: string) {
  const el = byTest(id)
  if (!el) throw new Error(`no ${id}`)
  el.click()
  await settle()
}
const saves = () => (wrapper.emitted('save') ?? []).map(([patch]) => patch)
const lastDone = () => (wrapper.emitted('save')!.at(-1)![1] as (ok: boolean) => void)
const items = () => (wrapper.findComponent({ name: 'BoardCardAttachments' }).vm.$attrs.items as { name: string; key: string }[]).map((i) => i.name)

beforeEach(async () => {
  await signedInWithTeams()
  service = fakeService()
  useAuthStore().token = 'token'
  fieldCalls.length = 0
  toast.message = ''
})
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
})

describe('card sheet wiring', () => {
  it('sends assignees and labels to the store on every choice', async () => {
    await mountSheet(cardOf('a1', 'a', 0))
    service.answer(`${B}/cards/a1`, { board: boardDoc() }, 200, 'PATCH')
    await click('card-sheet-assignees')
    expect(wrapper.findComponent({ name: 'BoardAssigneeMenu' }).props('modelValue')).toBe(true)
    await fireFrom(wrapper, 'BoardAssigneeMenu', 'select', ['u1', 'u2'])
    await click('card-sheet-labels')
    await fireFrom(wrapper, 'BoardLabelMenu', 'select', ['l2'])
    expect(service.bodies(`${B}/cards/a1`, 'PATCH')).toEqual([{ assignee_ids: ['u1', 'u2'] }, { label_ids: ['l2'] }])
  })

  it('a refused label choice closes the menu and says so', async () => {
    await mountSheet(cardOf('a1', 'a', 0))
    service.answer(`${B}/cards/a1`, { error: 'nope' }, 500, 'PATCH')
    service.answer(B, { board: boardDoc() })
    await click('card-sheet-labels')
    await fireFrom(wrapper, 'BoardLabelMenu', 'select', ['l1'])
    expect(wrapper.findComponent({ name: 'BoardLabelMenu' }).props('modelValue')).toBe(false)
    expect(toast.message).toBe('nope')
  })

  it('moves the card to the end of the chosen column', async () => {
    await mountSheet(cardOf('a1', 'a', 0))
    service.answer(`${B}/cards/order`, { board: boardDoc() }, 200, 'PUT')
    const select = byTest('card-sheet-column') as HTMLSelectElement
    select.value = 'b'
    select.dispatchEvent(new Event('change'))
    await settle()
    expect(service.bodies(`${B}/cards/order`, 'PUT')[0]).toEqual({ column_id: 'b', card_ids: ['b1', 'a1'] })
  })

  it('channel files picked are saved with the card; a failed save keeps them and retries', async () => {
    const start = cardOf('a1', 'a', 0, { attachments: [file(1)] })
    await mountSheet(start)
    await fireFrom(wrapper, 'BoardFilePickerSheet', 'pick', [{ id: 'f2', file_url: file(2).url, file_name: 'f2.pdf', file_mime_type: 'application/pdf', file_size: 10 }])
    expect(saves()).toEqual([{ attachments: [expect.objectContaining({ url: file(1).url }), expect.objectContaining({ url: file(2).url })] }])
    lastDone()(false)
    await settle()
    expect(items()).toEqual(['f1.pdf', 'f2.pdf'])
    expect(byTest('card-sheet-attach-failed')).not.toBeNull()
    expect(saves()).toHaveLength(1)
    await click('card-sheet-attach-retry')
    expect(saves()).toHaveLength(2)
    await wrapper.setProps({ card: { ...start, attachments: [file(1), file(2)] } })
    lastDone()(true)
    await settle()
    expect([items(), byTest('card-sheet-attach-failed'), saves().length]).toEqual([['f1.pdf', 'f2.pdf'], null, 2])
  })

  it('removing an attachment saves the rest; opening one shows the viewer or the preview', async () => {
    await mountSheet(cardOf('a1', 'a', 0, { attachments: [file(1), { ...file(3), mime_type: 'image/png', name: 'p.png' }] }))
    const viewer = () => wrapper.findComponent({ name: 'BoardCardAttachmentsViewer' }).vm.$attrs
    await fireFrom(wrapper, 'BoardCardAttachments', 'open', 0)
    expect(viewer().index).toBe(0)
    const first = (wrapper.findComponent({ name: 'BoardCardAttachments' }).vm.$attrs.items as { key: string; url: string }[])[0]!
    await fireFrom(wrapper, 'BoardCardAttachments', 'open-file', first)
    expect(wrapper.findComponent({ name: 'BoardCardAttachmentsViewer' }).props('preview')).toMatchObject({ url: file(1).url })
    await fireFrom(wrapper, 'BoardCardAttachments', 'remove', first.key)
    expect(saves()).toEqual([{ attachments: [expect.objectContaining({ name: 'p.png' })] }])
  })

  it('the card menu emits its actions and opens the share sheet', async () => {
    await mountSheet(cardOf('a1', 'a', 0, { source: { message_id: 'm1', channel_id: 'c1', thread_root_id: null, sender_name: 'Kim' } }))
    for (const [item, event] of [
      ['card-sheet-open-source', 'open-source'],
      ['card-sheet-move-down', 'move'],
      ['card-sheet-archive', 'archive'],
    ] as const) {
      await click('card-sheet-actions')
      await click(item)
      expect(wrapper.emitted(event)).toHaveLength(1)
    }
    expect(wrapper.emitted('move')![0]).toEqual([1])
    expect(byTest('card-sheet-move-up')).toBeNull()
    await click('card-sheet-actions')
    await click('card-sheet-share')
    expect(wrapper.findComponent({ name: 'ShareCardSheet' }).props('modelValue')).toBe(true)
  })

  it('an archived card shows the restore banner, no attach button, no move items and disabled fields', async () => {
    await mountSheet(cardOf('ax', 'a', 0, { archived_at: '2026-01-02T00:00:00Z' }))
    await click('card-sheet-restore')
    await click('card-sheet-delete')
    expect([wrapper.emitted('restore'), wrapper.emitted('delete')].map((e) => e?.length)).toEqual([1, 1])
    expect(byTest('card-sheet-attach')).toBeNull()
    expect((byTest('card-sheet-title-button') as HTMLButtonElement).disabled).toBe(true)
    expect((byTest('card-sheet-labels') as HTMLButtonElement).disabled).toBe(true)
    await click('card-sheet-actions')
    expect([byTest('card-sheet-move-up'), byTest('card-sheet-move-down'), byTest('card-sheet-archive')]).toEqual([null, null, null])
    expect(byTest('card-sheet-menu-restore')).not.toBeNull()
  })

  it('notes are saved through the mention field with its mentions', async () => {
    await mountSheet(cardOf('a1', 'a', 0))
    await click('card-sheet-notes')
    expect(fieldCalls).toEqual(['seed ', 'focus'])
    await fireFrom(wrapper, 'BoardMentionField', 'update:modelValue', '@Bo call me ')
    await click('card-sheet-notes-save')
    expect(saves()).toEqual([{ description: '@Bo call me', description_mentions: [{ kind: 'user', user_id: 'u2', start_offset: 0, length: 3 }] }])
  })

  it('a new card submits its title, notes and attachments, and waits for its caller', async () => {
    await mountSheet(null as never, { card: null, boardId: '', initialTitle: 'From chat', initialAttachments: [file(4)] })
    const notes = byTest('card-sheet-description') as HTMLTextAreaElement
    notes.value = '  Some notes '
    notes.dispatchEvent(new Event('input'))
    await click('card-sheet-create')
    const [input, done] = wrapper.emitted('submit')![0] as [unknown, () => void]
    expect(input).toEqual({ title: 'From chat', description: 'Some notes', attachments: [expect.objectContaining({ url: file(4).url })] })
    expect((byTest('card-sheet-create') as HTMLButtonElement).disabled).toBe(true)
    done()
    await settle()
    expect((byTest('card-sheet-create') as HTMLButtonElement).disabled).toBe(false)
  })
})
