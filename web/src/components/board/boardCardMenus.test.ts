import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { getActivePinia } from 'pinia'
import type { Component } from 'vue'
import { createAppI18n } from '@/i18n'
import { toast } from '@/components/shell/toast'
import { childStubs, fireFrom, settle } from '@/screens/testing/screenHarness'
import { getPref } from '@/services/storage/keyValueStore'
import { useAuthStore } from '@/stores/auth'
import { useBoardsStore } from '@/stores/boards/boards'
import { useChannelsStore } from '@/stores/channels'
import { boardDoc } from '@/stores/boards/testing/boardFixture'
import { channel, direct, fakeService, signedInWithTeams } from '@/stores/testing/teamStoreFixture'
import BoardCardComments from './BoardCardComments.vue'
import BoardAssigneeMenu from './BoardAssigneeMenu.vue'
import BoardCardAttachments from './BoardCardAttachments.vue'
import BoardFilePickerSheet from './BoardFilePickerSheet.vue'
import BoardLabelMenu from './BoardLabelMenu.vue'
import ShareCardSheet from './ShareCardSheet.vue'

vi.mock('@/services/cache/boardCache', () => import('@/stores/boards/testing/noBoardCache'))
vi.mock('@/stores/boards/boardMedia', () => ({ boardPrefetch: async () => undefined, probeImage: async () => ({}), uploadBackgroundPhoto: async () => ({}) }))

const B = '/teams/t1/boards/b1'
let service: ReturnType<typeof fakeService>
let wrapper: VueWrapper
const fieldText = { payload: (text: string) => ({ content: text.trim(), mentions: [] as unknown[] }) }

function mountWith(component: Component, props: Record<string, unknown>, stubs: Record<string, Component> = {}) {
  wrapper = mount(component, { props, global: { plugins: [getActivePinia()!, createAppI18n()], stubs }, attachTo: document.body })
  return settle()
}
const byTest = (id: string) => document.body.querySelector<HTMLElement>(`[data-testid="${id}"]`)
const allByTest = (id: string) => [...document.body.querySelectorAll<HTMLElement>(`[data-testid="${id}"]`)]
async function click(el: HTMLElement | null) {
  if (!el) throw new Error('nothing to click')
  el.click()
  await settle()
}

beforeEach(async () => {
  await signedInWithTeams()
  service = fakeService()
  useAuthStore().token = 'token'
  toast.message = ''
  service.answer(B, { board: boardDoc() })
  await useBoardsStore().load('t1', 'b1')
})
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
})

describe('card comments', () => {
  const author = { id: 'me', display_name: 'Me', avatar_url: null }
  const comment = (id: string, at: string, fields = {}) => ({ id, card_id: 'a1', body: `Body ${id}`, mentions: [], attachments: [], author, created_at: at, edited_at: null, ...fields })
  const event = { id: 'e1', kind: 'moved', actor: { display_name: 'Kim', avatar_url: null }, subject: null, from: 'To do', to: '<i>Done</i>', created_at: '2026-01-01T05:00:00Z' }
  const answer = () =>
    service.answer(`${B}/cards/a1/comments`, {
      comments: [comment('c1', '2026-01-01T01:00:00Z'), comment('c2', '2026-01-01T09:00:00Z', { author: { id: 'u2', display_name: 'Kim', avatar_url: null } })],
      events: [event],
    })
  const mountComments = () => mountWith(BoardCardComments, { teamId: 't1', boardId: 'b1', cardId: 'a1' }, childStubs(['BoardMentionField'], { BoardMentionField: { ...fieldText, focus: () => undefined, seed: () => undefined, reset: () => undefined } }))
  const rows = () => [...document.body.querySelectorAll('[data-testid="board-comment"], [data-testid="board-card-event"]')].map((e) => e.getAttribute('data-comment-id') ?? e.querySelector('.select-text')!.textContent!.split(' · ')[0]!.trim())

  it('shows comments, and with details the events between them; the choice is kept', async () => {
    answer()
    await mountComments()
    expect(rows()).toEqual(['c1', 'c2'])
    await click(byTest('board-comments-details'))
    expect(rows()).toEqual(['c1', 'Kim moved this card from To do to <i>Done</i>', 'c2'])
    expect(document.body.querySelector('[data-testid="board-card-event"] i')).toBeNull()
    expect(await getPref('board_card_show_details')).toBe('true')
    expect(allByTest('board-comment-actions')).toHaveLength(1)
  })

  it('posts a comment, edits one and deletes one', async () => {
    answer()
    await mountComments()
    service.answer(`${B}/cards/a1/comments`, comment('c3', '2026-01-02T00:00:00Z'), 200, 'POST')
    await click(byTest('board-comment-open'))
    await fireFrom(wrapper, 'BoardMentionField', 'update:modelValue', ' New comment ')
    await click(byTest('board-comment-save'))
    expect(service.bodies(`${B}/cards/a1/comments`, 'POST')).toEqual([{ body: 'New comment', mentions: [], attachments: [] }])
    expect(byTest('board-comment-composer')).toBeNull()

    service.answer(`${B}/cards/a1/comments/c1`, comment('c1', '2026-01-01T01:00:00Z', { body: 'Changed', edited_at: '2026-01-02T00:00:00Z' }), 200, 'PATCH')
    await click(byTest('board-comment-actions'))
    await click(byTest('board-comment-edit'))
    await fireFrom(wrapper, 'BoardMentionField', 'update:modelValue', 'Changed')
    await click(byTest('board-comment-save'))
    expect(service.bodies(`${B}/cards/a1/comments/c1`, 'PATCH')).toEqual([{ body: 'Changed', mentions: [] }])

    service.answer(`${B}/cards/a1/comments/c1`, null, 204, 'DELETE')
    await click(byTest('board-comment-actions'))
    await click(byTest('board-comment-delete'))
    const confirm = [...document.querySelectorAll('[role="alertdialog"] button')].at(-1) as HTMLElement
    await click(confirm)
    expect(rows()).toEqual(['c2', 'c3'])
  })

  it('a comment too long is refused and stays in the composer; a failed post stays too', async () => {
    answer()
    await mountComments()
    await click(byTest('board-comment-open'))
    await fireFrom(wrapper, 'BoardMentionField', 'update:modelValue', '😀'.repeat(2001))
    await click(byTest('board-comment-save'))
    expect([toast.message, service.bodies(`${B}/cards/a1/comments`, 'POST').length]).toEqual(['That comment is too long', 0])
    service.answer(`${B}/cards/a1/comments`, { error: 'Nope' }, 500, 'POST')
    await fireFrom(wrapper, 'BoardMentionField', 'update:modelValue', 'fine')
    await click(byTest('board-comment-save'))
    expect([toast.message, byTest('board-comment-composer') !== null]).toEqual(['Nope', true])
  })
})

describe('label menu', () => {
  const mountMenu = (selected: string[]) => mountWith(BoardLabelMenu, { modelValue: true, anchorEl: document.body, teamId: 't1', boardId: 'b1', selected })
  const selects = () => (wrapper.emitted('select') ?? []).map(([ids]) => ids)

  it('a new named red label is selected at once', async () => {
    await mountMenu(['l1'])
    const labels = [...boardDoc().labels, { id: 'l9', name: 'urgent', color: 'red' as const }]
    service.answer(`${B}/labels`, { board: boardDoc({ labels }) }, 200, 'POST')
    await click(byTest('board-label-create'))
    const name = byTest('board-label-name') as HTMLInputElement
    name.value = ' urgent '
    name.dispatchEvent(new Event('input'))
    await click(byTest('board-label-color-red'))
    await click(byTest('board-label-save'))
    expect(service.bodies(`${B}/labels`, 'POST')).toEqual([{ name: 'urgent', color: 'red' }])
    expect(selects()).toEqual([['l1', 'l9']])
    expect(byTest('board-label-menu')).not.toBeNull()
  })

  it('deleting a chosen label takes two clicks and sends no selection', async () => {
    await mountMenu(['l1', 'l2'])
    service.answer(`${B}/labels/l1`, { board: boardDoc({ labels: boardDoc().labels.slice(1) }) }, 200, 'DELETE')
    await click(allByTest('board-label-edit')[0]!)
    await click(byTest('board-label-delete'))
    expect(service.bodies(`${B}/labels/l1`, 'DELETE')).toHaveLength(0)
    await click(byTest('board-label-delete'))
    expect(service.bodies(`${B}/labels/l1`, 'DELETE')).toHaveLength(1)
    expect(selects()).toEqual([])
    await click(allByTest('board-label-option')[0]!)
    expect(selects()).toEqual([[]])
  })

  it.each([
    [409, { error: 'too many' }, 'This board has as many labels as it can hold'],
    [500, { error: 'Broken' }, 'Broken'],
    [500, {}, "Couldn't save the label"],
  ])('a refused save (%i) shows its text on the editor', async (status, body, text) => {
    await mountMenu([])
    service.answer(`${B}/labels`, body, status, 'POST')
    await click(byTest('board-label-create'))
    await click(byTest('board-label-save'))
    expect(byTest('board-label-error')?.textContent).toBe(text)
  })

  it.each([
    ['the list closes the menu', false, [[false]], 'board-label-menu'],
    ['the editor goes back to the list', true, [], 'board-label-menu'],
  ])('Escape on %s', async (_, onEditor, closes, shown) => {
    await mountMenu([])
    if (onEditor) await click(byTest('board-label-create'))
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))
    await settle()
    expect(wrapper.emitted('update:modelValue') ?? []).toEqual(closes)
    expect(byTest(shown)).not.toBeNull()
  })

  it('ticking labels sends the whole selection each time', async () => {
    await mountMenu(['l3'])
    const [first, second] = allByTest('board-label-option')
    await click(first!)
    await click(second!)
    await click(first!)
    expect(selects()).toEqual([['l3', 'l1'], ['l3', 'l1', 'l2'], ['l3', 'l2']])
  })
})

describe('share sheet', () => {
  beforeEach(() => {
    const channels = useChannelsStore()
    channels.channels = [
      channel('general', { name: 'general', is_default: true }),
      channel('news', { name: 'news', kind: 'announcement' }),
      channel('ops', { name: 'ops', kind: 'announcement', role: 'admin' }),
      direct('dm-kim', 'kim'),
      direct('dm-old', 'old', { peer: { id: 'old', display_name: 'Old', avatar_url: null, is_active: false } }),
    ]
    channels.directsReady = true
    channels.membersByChannel = { general: [] }
  })

  it('offers channels one may post in and active people, and sends the card with its note', async () => {
    await mountWith(ShareCardSheet, { modelValue: true, teamId: 't1', card: { id: 'a1', title: 'Fix login' } })
    expect(allByTest('board-share-destination').map((e) => e.querySelector('.truncate')!.textContent!.trim())).toEqual(['general', 'ops', 'KIM'])
    service.answer('/teams/t1/channels/general/messages', { id: 'm1' }, 200, 'POST')
    await click(allByTest('board-share-destination')[0]!)
    const note = byTest('board-share-note') as HTMLTextAreaElement
    note.value = 'Please look'
    note.dispatchEvent(new Event('input'))
    await flushPromises()
    await click(byTest('board-share-send'))
    expect(service.bodies('/teams/t1/channels/general/messages', 'POST')).toEqual([
      { content: 'Please look\n#Fix login', mentions: [{ kind: 'card', card_id: 'a1', start_offset: 12, length: 10 }] },
    ])
    expect(wrapper.emitted('update:modelValue')).toEqual([[false]])
    expect(toast.message).toBe('Shared to general')
  })

  it('a refused send keeps the sheet open and says why', async () => {
    await mountWith(ShareCardSheet, { modelValue: true, teamId: 't1', card: { id: 'a1', title: 'Fix login' } })
    service.answer('/teams/t1/channels/dm-kim/messages', { error: 'Not allowed' }, 403, 'POST')
    service.answer('/teams/t1/channels/dm-kim/members', { members: [] })
    await click(allByTest('board-share-destination')[2]!)
    await click(byTest('board-share-send'))
    expect([toast.message, wrapper.emitted('update:modelValue')]).toEqual(['Not allowed', undefined])
  })
})

describe('channel file picker', () => {
  const file = (id: string, seq: number, team = 't1') => ({ id, seq, file_url: `http://localhost:8080/teams/${team}/objects/${id}/${id}.pdf`, file_name: `${id}.pdf`, file_mime_type: 'application/pdf', file_size: 5 })

  it('lists this team\'s files of the files channel, pages on, and attaches at most the room left', async () => {
    const channels = useChannelsStore()
    channels.channels = [channel('general', { name: 'general' }), channel('design', { name: 'design' })]
    channels.filesChannelId = 'design'
    service.answer('/teams/t1/channels/design/files?limit=30', { files: [file('f1', 9), file('x1', 8, 't2'), file('f2', 7)], has_more: true })
    service.answer('/teams/t1/channels/design/files?before_seq=7&limit=30', { files: [file('f3', 5)], has_more: false })
    await mountWith(BoardFilePickerSheet, { modelValue: true, teamId: 't1', max: 2 })
    const names = () => allByTest('file-row-name').map((e) => e.textContent)
    expect(names()).toEqual(['f1.pdf', 'f2.pdf'])
    await click(byTest('board-file-more'))
    expect(names()).toEqual(['f1.pdf', 'f2.pdf', 'f3.pdf'])
    for (const row of allByTest('file-row-open')) await click(row)
    expect(byTest('board-file-attach')?.textContent?.trim()).toBe('Attach 2 files')
    await click(byTest('board-file-attach'))
    expect((wrapper.emitted('pick')![0]![0] as { id: string }[]).map((f) => f.id)).toEqual(['f1', 'f2'])
    expect(wrapper.emitted('update:modelValue')).toEqual([[false]])
  })
})

describe('assignee menu', () => {
  const member = (user_id: string, display_name: string) => ({ user_id, display_name, avatar_url: null })

  it('shows the signed-in user first, then by name, and sends the whole selection on every click', async () => {
    service.answer(`${B}/members`, { members: [member('u3', 'Zoe'), member('u2', 'Ana'), member('me', 'Me')] })
    await mountWith(BoardAssigneeMenu, { modelValue: true, anchorEl: document.body, teamId: 't1', boardId: 'b1', selected: ['u3'] })
    const options = allByTest('board-assignee-option')
    expect(options.map((o) => o.dataset.userId)).toEqual(['me', 'u2', 'u3'])
    expect(options[0]!.textContent).toContain('(You)')
    await click(options[1]!)
    await click(byTest('board-assignee-none'))
    await click(byTest('board-assignee-none'))
    await click(options[0]!)
    expect((wrapper.emitted('select') ?? []).map(([ids]) => ids)).toEqual([['u3', 'u2'], [], ['me']])
  })

  it('a members list that cannot load says why', async () => {
    service.answer(`${B}/members`, { error: 'Board is gone' }, 404)
    await mountWith(BoardAssigneeMenu, { modelValue: true, anchorEl: document.body, teamId: 't1', boardId: 'b1', selected: [] })
    expect(byTest('board-assignee-error')?.textContent).toBe('Board is gone')
  })
})

describe('card attachments list', () => {
  const item = (key: string, fields: Record<string, unknown>) => ({ key, name: `${key}.pdf`, mimeType: 'application/pdf', size: 2048, progress: 0, failed: false, ...fields })

  it('puts pictures first as tiles and says how each file stands', async () => {
    const items = [
      item('done', { url: 'http://localhost:8080/teams/t1/objects/1/done.pdf', progress: 100 }),
      item('pic', { name: 'pic.png', mimeType: 'image/png', url: 'http://localhost:8080/teams/t1/objects/2/pic.png' }),
      item('half', { progress: 42 }),
      item('bad', { failed: true }),
    ]
    await mountWith(BoardCardAttachments, { items, editable: true })
    expect(allByTest('board-attachment-tile')).toHaveLength(1)
    expect(allByTest('board-attachment-status').map((e) => e.textContent)).toEqual(['PDF · 2.0 KB', '42%', "Couldn't upload that file"])
    await click(allByTest('board-attachment-tile')[0]!.querySelector('button'))
    await click(allByTest('board-attachment-row')[1]!.querySelector('button'))
    await click(allByTest('board-attachment-remove')[2]!)
    expect([wrapper.emitted('open'), (wrapper.emitted('open-file') as [{ key: string }][])[0]![0].key, wrapper.emitted('remove')]).toEqual([[[0]], 'half', [['half']]])
  })
})
