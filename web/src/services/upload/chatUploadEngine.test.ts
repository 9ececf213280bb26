import { afterEach, describe, expect, it, vi } from 'vitest'

const uploader = vi.hoisted(() => ({ answer: null as unknown }))
vi.mock('./uploader', async (original) => ({
  ...(await original<typeof import('./uploader')>()),
  uploadFile: vi.fn(async () => uploader.answer),
}))
vi.mock('@/services/download/downloads', () => ({ adoptLocalFile: vi.fn(async () => undefined) }))

import { adoptLocalFile } from '@/services/download/downloads'
import { createChatUploadEngine } from './chatUploadEngine'
import { UPLOAD_WITHOUT_URL } from './uploadErrors'

afterEach(() => vi.clearAllMocks())

const send = () =>
  createChatUploadEngine(() => 'team-1').upload(new Blob(['12345']), 'a.png', 'image/png', {
    key: 'local-1',
    signal: new AbortController().signal,
    chunkSize: 1 << 20,
    onProgress: () => undefined,
  })

describe('the answer to a whole-file upload', () => {
  it.each([
    ['an empty body', null],
    ['an object without url', { name: 'a.png', size: 5, mime_type: 'image/png' }],
    ['an empty url', { url: '', name: 'a.png', size: 5, mime_type: 'image/png' }],
    ['a url that is not text', { url: 7, name: 'a.png', size: 5, mime_type: 'image/png' }],
  ])('%s is an upload failure, and nothing is kept in the file cache', async (_name, answer) => {
    uploader.answer = answer
    await expect(send()).rejects.toThrow(UPLOAD_WITHOUT_URL)
    expect(adoptLocalFile).not.toHaveBeenCalled()
  })

  it('with a url is the uploaded file, kept in the file cache under it', async () => {
    uploader.answer = { url: 'https://files.test/a.png', name: 'a.png', size: 5, mime_type: 'image/png' }
    await expect(send()).resolves.toMatchObject({ url: 'https://files.test/a.png' })
    expect(adoptLocalFile).toHaveBeenCalledWith('https://files.test/a.png', expect.any(Blob), { name: 'a.png', mimeType: 'image/png' })
  })
})
