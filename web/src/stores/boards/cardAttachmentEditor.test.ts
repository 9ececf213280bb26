import { beforeEach, describe, expect, it, vi } from 'vitest'
import { toast } from '@/components/shell/toast'
import { createAppI18n } from '@/i18n'
import { cardAttachmentEditor, cardViewerItems } from './cardAttachmentEditor'

const uploads = vi.hoisted(() => ({ fail: new Set<string>(), waiting: [] as Array<() => void>, hold: false }))
vi.mock('@/services/upload', () => ({
  prepareImage: async (file: Blob) => ({ blob: file }),
  uploadThumbnail: async () => undefined,
  grabPosterFrame: async () => 'data:image/jpeg;base64,',
  isUploadCancelled: (error: unknown) => error instanceof Error && error.message === 'Upload cancelled',
  uploadFile: (_team: string, blob: Blob, name: string, type: string, progress: (p: number) => void, signal: AbortSignal) =>
    new Promise((resolve, reject) => {
      const answer = () => {
        if (signal.aborted) return reject(new Error('Upload cancelled'))
        if (uploads.fail.has(name)) return reject(new Error('500'))
        progress(100)
        resolve({ url: `https://store.test/${name}`, name, size: blob.size, mime_type: type })
      }
      signal.addEventListener('abort', () => reject(new Error('Upload cancelled')))
      if (uploads.hold) uploads.waiting.push(answer)
      else answer()
    }),
}))
vi.mock('./boardMedia', () => ({ probeImage: async () => ({ width: 4, height: 3, blurHash: 'hash' }) }))
vi.mock('@/services/download/downloads', async (original) => ({
  ...(await original<typeof import('@/services/download/downloads')>()),
  adoptLocalFile: async () => undefined,
}))

const file = (name: string, type = 'application/pdf') => new File(['x'], name, { type })
const existing = (n: number) => Array.from({ length: n }, (_, i) => ({ url: `https://store.test/old-${i}`, name: `old-${i}.pdf`, size: 1, mime_type: 'application/pdf' }))

beforeEach(() => {
  uploads.fail.clear()
  uploads.waiting = []
  uploads.hold = false
  toast.visible = false
  vi.spyOn(console, 'warn').mockImplementation(() => undefined)
  URL.createObjectURL = vi.fn(() => 'blob:local')
  URL.revokeObjectURL = vi.fn()
})

describe('card attachment editor', () => {
  it('twelve files on a card holding three: the first seven are added and the limit is said', async () => {
    const editor = cardAttachmentEditor(() => 't1')
    editor.seed(existing(3))
    expect(editor.dirty.value).toBe(false)
    await editor.addFiles(Array.from({ length: 12 }, (_, i) => file(`new-${i}.pdf`)))
    expect([editor.items.value.length, editor.full.value, editor.dirty.value]).toEqual([10, true, true])
    expect(toast.message).toBe(createAppI18n().global.t('board.attachmentLimit', { count: 10 }))
    expect(editor.items.value.slice(3).map((i) => i.name)).toEqual(Array.from({ length: 7 }, (_, i) => `new-${i}.pdf`))
    expect(toast.visible).toBe(true)
    expect(editor.toInput().length).toBe(10)
  })

  it('a failed upload marks its item, says so and stays out of the saved list', async () => {
    uploads.fail.add('broken.pdf')
    const editor = cardAttachmentEditor(() => 't1')
    await editor.addFiles([file('fine.pdf'), file('broken.pdf')])
    expect(editor.items.value.map((i) => [i.name, i.failed, !!i.url])).toEqual([['fine.pdf', false, true], ['broken.pdf', true, false]])
    expect([editor.uploading.value, toast.visible, editor.toInput().map((a) => a.name)]).toEqual([false, true, ['fine.pdf']])
  })

  it('reset stops the uploads in flight and reports nothing', async () => {
    uploads.hold = true
    const editor = cardAttachmentEditor(() => 't1')
    const adding = editor.addFiles([file('a.png', 'image/png')])
    await vi.waitFor(() => expect(uploads.waiting.length).toBe(1))
    expect(editor.uploading.value).toBe(true)
    editor.reset()
    await adding
    expect([editor.items.value, toast.visible]).toEqual([[], false])
    expect(URL.revokeObjectURL).toHaveBeenCalledWith('blob:local')
  })

  it('pictures keep their probed size and show in the viewer list', async () => {
    const editor = cardAttachmentEditor(() => 't1')
    await editor.addFiles([file('a.png', 'image/png'), file('notes.pdf')])
    expect(editor.toInput()[0]).toMatchObject({ name: 'a.png', width: 4, height: 3, blur_hash: 'hash' })
    expect(cardViewerItems(editor.items.value).map((i) => [i.kind, i.src])).toEqual([['image', 'https://store.test/a.png']])
  })

  it('channel files are added within the room left', () => {
    const editor = cardAttachmentEditor(() => 't1')
    editor.seed(existing(9))
    editor.addExisting([{ file_name: 'x.pdf', file_url: 'https://store.test/x' }, { file_name: 'y.pdf', file_url: 'https://store.test/y' }])
    expect(editor.items.value.map((i) => i.name).slice(8)).toEqual(['old-8.pdf', 'x.pdf'])
  })
})
