import { beforeEach, describe, expect, it, vi } from 'vitest'
import { ref } from 'vue'
import { fakeService, signedInWithTeams } from '@/stores/testing/teamStoreFixture'
import { filesBrowser } from './filesBrowser'

let service: ReturnType<typeof fakeService>
const base = (c: string) => `/teams/t1/channels/${c}`
const entry = (seq: number, mime = 'application/pdf', message = `m${seq}`) => ({
  id: `f${seq}`, message_id: message, seq, file_url: `https://x/${seq}`, file_name: `${seq}.pdf`, file_mime_type: mime, sender_name: 'Dara', created_at: '2026-01-01T00:00:00Z',
})
const folder = (id: string, n = 1) => ({ id, name: id, file_count: n, channel_id: 'c1', team_id: 't1', created_at: '', updated_at: '' })

function browser(channel = 'c1') {
  const shown = ref(channel)
  const toasts: string[] = []
  const b = filesBrowser({ team: () => 't1', channel: () => shown.value, toast: (key) => void toasts.push(key) })
  return { b, shown, toasts }
}

beforeEach(async () => {
  await signedInWithTeams()
  service = fakeService()
  vi.spyOn(console, 'warn').mockImplementation(() => undefined)
  service.answer(`${base('c1')}/folders`, { folders: [folder('Specs', 2), folder('Reports')], unorganized_count: 1 })
  service.answer(`${base('c1')}/files?unorganized=true&limit=30`, { files: [entry(9)], has_more: false })
  service.answer(`${base('c1')}/files?limit=60`, { files: [], has_more: false })
  service.answer(`${base('c1')}/files?folder_id=Specs&limit=30`, { files: [entry(8), entry(7, 'image/png')], has_more: true })
})

describe('the files browser', () => {
  it('opens a folder, pages by the last seq, and a file without a number ends paging', async () => {
    const { b } = browser()
    await b.loadFoldersPage()
    expect([b.folders.value.map((f) => f.name), b.unfiledCount.value, b.unfiled.value.map((f) => f.id)]).toEqual([['Specs', 'Reports'], 1, ['f9']])
    await b.open('Specs')
    expect([b.openTitle.value, b.openCount.value, b.files.value.length]).toEqual(['Specs', 2, 2])
    service.answer(`${base('c1')}/files?folder_id=Specs&before_seq=7&limit=30`, { files: [{ ...entry(6), seq: 'x' }], has_more: true })
    await b.loadMore()
    expect(b.files.value.map((f) => f.id)).toEqual(['f8', 'f7', 'f6'])
    await b.loadMore()
    expect(service.calls.filter((c) => c.path.includes('folder_id=Specs'))).toHaveLength(2)
  })

  it('a failed later page says so and switches to the load-more button; the filter hides what does not match', async () => {
    const { b, toasts } = browser()
    await b.open('Specs')
    service.answer(`${base('c1')}/files?folder_id=Specs&before_seq=7&limit=30`, { error: 'boom' }, 500)
    await b.loadMore()
    expect([toasts, b.loadMoreFailed.value]).toEqual([['files.loadFailed'], true])
    b.filter.value = 'media'
    expect(b.shownFiles.value.map((f) => f.id)).toEqual(['f7'])
    b.filter.value = 'doc'
    expect(b.shownFiles.value.map((f) => f.id)).toEqual(['f8'])
  })

  it('a late answer of the channel left behind is not shown', async () => {
    const { b, shown } = browser()
    service.hold(`${base('c1')}/files?folder_id=Specs&limit=30`)
    const late = b.open('Specs')
    shown.value = 'c2'
    service.answer(`${base('c2')}/folders`, { folders: [], unorganized_count: 0 })
    service.answer(`${base('c2')}/files?unorganized=true&limit=30`, { files: [entry(1)], has_more: false })
    service.answer(`${base('c2')}/files?limit=60`, { files: [], has_more: false })
    await b.switchedFrom('c1')
    service.release(`${base('c1')}/files?folder_id=Specs&limit=30`)
    await late
    expect([b.page.value, b.files.value, b.unfiled.value.map((f) => f.id)]).toEqual(['folders', [], ['f1']])
  })

  it.each([
    { name: 'out of the open folder: it leaves the page', target: 'Reports', left: ['f7'] },
    { name: 'into the open folder: it stays', target: 'Specs', left: ['f8', 'f7'] },
    { name: 'to "Uncategorized": it leaves, sent as null', target: null, left: ['f7'] },
  ])('moving a file $name', async ({ target, left }) => {
    const { b, toasts } = browser()
    await b.open('Specs')
    service.answer(`${base('c1')}/messages/m8/folder`, null, 204, 'POST')
    await b.move(b.files.value[0], target)
    expect(service.bodies(`${base('c1')}/messages/m8/folder`, 'POST')).toEqual([{ folder_id: target }])
    expect([b.files.value.map((f) => f.id), toasts]).toEqual([left, ['files.moveSuccess']])
  })

  it('deleting the open folder returns to the folders page; a refused move or rename says so', async () => {
    const { b, toasts } = browser()
    await b.open('Specs')
    service.answer(`${base('c1')}/folders/Specs`, null, 204, 'DELETE')
    await b.removeFolder(folder('Specs'))
    expect(b.page.value).toBe('folders')
    service.answer(`${base('c1')}/messages/m9/folder`, { error: 'Only channel admins can do that' }, 403, 'POST')
    expect(await b.move(entry(9) as never, 'Reports')).toBe(false)
    service.answer(`${base('c1')}/folders/Reports`, { error: 'Folder names cannot contain / or be . or ..' }, 400, 'PATCH')
    await b.saveFolderName(folder('Reports'), 'a/b')
    expect(toasts).toEqual(['files.moveFailed', 'files.folderRenameFailed'])
  })

  it('a name of only blanks creates nothing', async () => {
    const { b } = browser()
    expect(await b.saveFolderName(null, '   ')).toBe(false)
    expect(service.calls.filter((c) => c.method === 'POST')).toHaveLength(0)
  })
})
