import { describe, expect, it, vi } from 'vitest'
import { HttpError, NetworkError } from '@/services/api/apiErrors'
import type { SaveOutcome } from '@/services/download/fileStore'
import { viewerSave, type SaveTarget } from './viewerSave'

const EXPIRED = 'http://s/a.png?X-Amz-Date=20200101T000000Z&X-Amz-Expires=60'
const RENEWED = 'http://s/a.png?X-Amz-Date=20991231T000000Z&X-Amz-Expires=60'

function setUp(answer: () => Promise<SaveOutcome>, refresh: (id: string) => Promise<unknown> = async () => undefined) {
  const toasts: string[] = []
  const save = vi.fn(answer)
  const refreshMessage = vi.fn(refresh)
  let current: SaveTarget = { src: EXPIRED, name: 'a.png', mimeType: 'image/png', messageId: 'm1' }
  const saver = viewerSave({
    tag: '[media-viewer]',
    save,
    translate: (key, params) => (params ? `${key}:${JSON.stringify(params)}` : key),
    toast: (text) => toasts.push(text),
    refreshMessage: async (id) => {
      await refreshMessage(id)
      current = { ...current, src: RENEWED }
    },
    current: () => current,
  })
  return { saver, save, refreshMessage, toasts, item: () => current }
}

describe('viewerSave', () => {
  const outcomes: Array<[string, () => Promise<SaveOutcome>, string[]]> = [
    ['saved: the location is toasted', async () => ({ status: 'saved', location: 'a.png' }), ['chat.savedToDownloads:{"location":"a.png"}']],
    ['cancelled: nothing is shown', async () => ({ status: 'cancelled' }), []],
    ['a transport failure shows the offline text', async () => Promise.reject(new NetworkError()), ['errors.offline']],
    ['any other failure shows the save failure', async () => Promise.reject(new HttpError(500)), ['chat.saveFailed']],
  ]
  it.each(outcomes)('%s', async (_name, answer, toasts) => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    const run = setUp(answer)
    await run.saver.save({ src: 'http://s/a.png', name: 'a.png', mimeType: 'image/png' })
    expect(run.toasts).toEqual(toasts)
    expect(run.saver.saving.value).toBe(false)
  })

  it('refreshes an expired signed address first and saves the renewed one', async () => {
    const run = setUp(async () => ({ status: 'saved', location: 'a.png' }))
    await run.saver.save(run.item())
    expect(run.refreshMessage).toHaveBeenCalledWith('m1')
    expect(run.save.mock.calls[0]!.slice(0, 3)).toEqual([RENEWED, 'a.png', 'image/png'])
  })

  it('a refresh that fails is ignored: the address it had is saved', async () => {
    const run = setUp(async () => ({ status: 'saved', location: 'a.png' }), async () => Promise.reject(new Error('offline')))
    await run.saver.save(run.item())
    expect((run.save.mock.calls[0] as unknown[])[0]).toBe(EXPIRED)
    expect(run.toasts).toEqual(['chat.savedToDownloads:{"location":"a.png"}'])
  })

  it('names and types default to "file" and octet-stream', async () => {
    const run = setUp(async () => ({ status: 'cancelled' }))
    await run.saver.save({ src: 'http://s/x' })
    expect(run.save.mock.calls[0]).toEqual(['http://s/x', 'file', 'application/octet-stream', 'chat.downloadToDevice'])
  })

  it('one save at a time: a second press while saving does nothing', async () => {
    let finish: (o: SaveOutcome) => void = () => undefined
    const run = setUp(() => new Promise((resolve) => (finish = resolve)))
    const first = run.saver.save({ src: 'http://s/a' })
    await run.saver.save({ src: 'http://s/b' })
    finish({ status: 'cancelled' })
    await first
    expect(run.save).toHaveBeenCalledTimes(1)
  })
})
