import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h, nextTick } from 'vue'
import { enableAutoUnmount, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { createAppI18n } from '@/i18n'
import { attachmentSender, type SenderChat } from '@/composables/attachmentSender'
import AttachmentFlow from './AttachmentFlow.vue'

enableAutoUnmount(afterEach)

const file = (name: string, type: string) => new File(['x'], name, { type })
let revoked: string[]

beforeEach(() => {
  revoked = []
  let n = 0
  vi.spyOn(URL, 'createObjectURL').mockImplementation(() => `blob:f/${++n}`)
  vi.spyOn(URL, 'revokeObjectURL').mockImplementation((url) => void revoked.push(url))
  setActivePinia(createPinia())
})
afterEach(() => {
  vi.restoreAllMocks()
  document.body.innerHTML = ''
})

function flow() {
  const sender = attachmentSender(
    {},
    {
      chat: { config: { maxUploadSizeBytes: 1e9, maxVideoSizeBytes: 1e9, maxVideoDurationSeconds: 30 }, uploadProgress: {} } as unknown as SenderChat,
      media: { grabPosterFrame: () => new Promise(() => undefined) } as never,
      notify: () => undefined,
      notifyText: () => undefined,
    },
  )
  const Host = defineComponent({ setup: () => () => h(AttachmentFlow, { composer: sender }, { banner: () => h('div', { 'data-testid': 'reply' }, 'Replying') }) })
  mount(Host, { global: { plugins: [createAppI18n()] }, attachTo: document.body })
  const shown = () => ({
    files: !!document.querySelector('[data-testid="attachment-strip"], [data-testid="attachment-preview-image"], [data-testid="attachment-preview-file"]'),
    video: !!document.querySelector('[data-testid="video-preview"]'),
    banner: !!document.querySelector('[data-testid="reply"]'),
  })
  return { sender, shown }
}

describe('AttachmentFlow', () => {
  it.each([
    ['an image', [file('a.png', 'image/png')], { files: true, video: false, banner: true }],
    ['a document', [file('a.pdf', 'application/pdf')], { files: true, video: false, banner: true }],
    ['a video', [file('a.mp4', 'video/mp4')], { files: false, video: true, banner: true }],
    ['nothing', [], { files: false, video: false, banner: false }],
  ])('%s opens its sheet with the reply banner', async (_n, files, want) => {
    const f = flow()
    f.sender.onAttachMany(files)
    await nextTick()
    expect(f.shown()).toEqual(want)
  })

  it.each([
    ['the files sheet', file('a.png', 'image/png')],
    ['the video sheet', file('a.mp4', 'video/mp4')],
  ])('the close button of %s drops what was pending', async (_n, chosen) => {
    const f = flow()
    f.sender.onAttach(chosen)
    await nextTick()
    document.querySelector<HTMLButtonElement>('[data-testid="attachment-cancel"]')!.click()
    await nextTick()
    expect([f.shown(), f.sender.pendingFiles.value, f.sender.pendingWebVideo.value]).toEqual([{ files: false, video: false, banner: false }, [], null])
    expect(revoked.length).toBeGreaterThan(0)
  })
})
