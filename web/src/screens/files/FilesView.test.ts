import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { enableAutoUnmount, flushPromises, mount } from '@vue/test-utils'
import { createMemoryHistory, createRouter } from 'vue-router'
import { createAppI18n } from '@/i18n'
import { $, $$, click, confirmAlert } from '@/components/testing/bodyQueries'
import { useAuthStore } from '@/stores/auth'
import { useChannelsStore } from '@/stores/channels'
import { channel, fakeService, signedInWithTeams } from '@/stores/testing/teamStoreFixture'
import FilesView from './FilesView.vue'

const saved = vi.hoisted(() => ({ urls: [] as string[] }))
vi.mock('@/services/download/saveToDevice', async (original) => ({
  ...(await original<typeof import('@/services/download/saveToDevice')>()),
  save: async (item: { url: string }) => void saved.urls.push(item.url),
}))
vi.mock('@/components/viewer/FilePreviewModal.vue', () => ({ default: { props: ['name'], template: '<div data-testid="file-preview">{{ name }}</div>' } }))

enableAutoUnmount(afterEach)
let service: ReturnType<typeof fakeService>
const c1 = '/teams/t1/channels/c1'
// The sheet's form as Enter or its save button sends it.
const submit = async () => {
  $('folder-name-form')!.dispatchEvent(new Event('submit', { cancelable: true }))
  await flushPromises()
}
const entry = (seq: number, message = `m${seq}`) => ({ id: `f${seq}`, message_id: message, seq, file_url: `https://x/${seq}`, file_name: `doc${seq}.pdf`, file_mime_type: 'application/pdf' })
const folder = (id: string) => ({ id, name: id, file_count: 1, channel_id: 'c1', team_id: 't1', created_at: '', updated_at: '' })

async function view(role: 'admin' | 'member') {
  const channels = useChannelsStore()
  channels.channels = [channel('c1', { role, name: 'design' }), channel('c2', { name: 'random' })]
  channels.ready = true
  channels.filesChannelId = 'c1'
  service.answer('/teams/t1/channels', { channels: channels.channels })
  service.answer('/teams/t1/dms', { channels: [] })
  const router = createRouter({ history: createMemoryHistory(), routes: [{ path: '/:p(.*)*', component: { render: () => null } }] })
  const w = mount(FilesView, { global: { plugins: [createAppI18n(), router] }, attachTo: document.body })
  await flushPromises()
  return { w, channels }
}

beforeEach(async () => {
  await signedInWithTeams()
  useAuthStore().token = 'token'
  service = fakeService()
  saved.urls = []
  document.body.innerHTML = ''
  service.answer(`${c1}/folders`, { folders: [folder('Specs')], unorganized_count: 1 })
  service.answer(`${c1}/files?unorganized=true&limit=30`, { files: [entry(9)], has_more: false })
  service.answer(`${c1}/files?limit=60`, { files: [], has_more: false })
  service.answer(`${c1}/files?folder_id=Specs&limit=30`, { files: [entry(5)], has_more: false })
})

describe('FilesView', () => {
  it('a plain member browses and saves, but sees no folder management', async () => {
    await view('member')
    expect($$('folder-name').map((n) => n.textContent)).toEqual(['Specs'])
    expect([$('files-new-folder'), $('folder-actions')]).toEqual([null, null])
    await click($('file-row-actions'))
    expect($('file-move')).toBeNull()
    await click($('file-save'))
    expect(saved.urls).toEqual(['https://x/9'])
  })

  it('a channel admin creates a folder, renames and deletes it', async () => {
    await view('admin')
    await click($('files-new-folder'))
    const input = $('folder-name-input') as HTMLInputElement
    input.value = '  Mock-ups  '
    input.dispatchEvent(new Event('input'))
    service.answer(`${c1}/folders`, { folder: folder('Mock-ups') }, 200, 'POST')
    await submit()
    expect(service.bodies(`${c1}/folders`, 'POST')).toEqual([{ name: 'Mock-ups' }])
    await click($('folder-actions'))
    await click($('folder-rename'))
    expect(($('folder-name-input') as HTMLInputElement).value).toBe('Specs')
    ;($('folder-name-input') as HTMLInputElement).value = 'Specs 2'
    $('folder-name-input')!.dispatchEvent(new Event('input'))
    service.answer(`${c1}/folders/Specs`, null, 204, 'PATCH')
    await submit()
    expect(service.bodies(`${c1}/folders/Specs`, 'PATCH')).toEqual([{ name: 'Specs 2' }])
    await click($('folder-actions'))
    await click($('folder-delete'))
    service.answer(`${c1}/folders/Specs`, null, 204, 'DELETE')
    await confirmAlert()
    expect(service.calls.filter((c) => c.method === 'DELETE').map((c) => c.path)).toEqual([`${c1}/folders/Specs`])
  })

  it('a folder opens its files; a file moves out of it; back returns to the folders', async () => {
    await view('admin')
    await click($('folder-open'))
    expect([$('files-title')!.textContent, $('files-subtitle')!.textContent]).toEqual(['Specs', '1 items'])
    await click($('file-row-open'))
    expect($('file-preview')!.textContent).toBe('doc5.pdf')
    await click($('file-row-actions'))
    await click($('file-move'))
    service.answer(`${c1}/messages/m5/folder`, null, 204, 'POST')
    await click($$('move-target')[0])
    expect(service.bodies(`${c1}/messages/m5/folder`, 'POST')).toEqual([{ folder_id: null }])
    expect($$('file-row')).toHaveLength(0)
    await click($('files-back'))
    expect($('files-title')!.textContent).toBe('design')
  })

  it('another channel from the column becomes the files channel', async () => {
    const { channels } = await view('member')
    service.answer('/teams/t1/channels/c2/folders', { folders: [], unorganized_count: 0 })
    service.answer('/teams/t1/channels/c2/files?unorganized=true&limit=30', { files: [], has_more: false })
    await click($$('files-channel')[1])
    expect(channels.filesChannelId).toBe('c2')
    expect(document.body.textContent).toContain('This folder is empty')
  })
})
