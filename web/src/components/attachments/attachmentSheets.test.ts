import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, effectScope, h, nextTick, ref } from 'vue'
import { enableAutoUnmount, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { createAppI18n } from '@/i18n'
import type { MentionCandidate } from '@/components/composer/mentionEditing'
import AttachmentOptionsModal from './AttachmentOptionsModal.vue'
import VideoPreviewModal from './VideoPreviewModal.vue'
import { canPreviewFile, durationText, filesMetaLine, selectedAfterChange, videoMetaLine } from './attachmentText'
import { previewUrls } from './previewUrls'

enableAutoUnmount(afterEach)

const file = (name: string, type: string, size = 10) => Object.defineProperty(new File(['x'], name, { type }), 'size', { value: size })
const png = (name: string) => file(name, 'image/png')
const pdf = file('report.pdf', 'application/pdf')
const candidates: MentionCandidate[] = [{ kind: 'user', user_id: 'u-alice', label: 'Alice', hint: '555' }]
const settle = async () => {
  await nextTick()
  await nextTick()
}

let created: string[]
let revoked: string[]
beforeEach(() => {
  created = []
  revoked = []
  let n = 0
  vi.spyOn(URL, 'createObjectURL').mockImplementation(() => {
    created.push(`blob:t/${++n}`)
    return created.at(-1)!
  })
  vi.spyOn(URL, 'revokeObjectURL').mockImplementation((url) => void revoked.push(url))
  setActivePinia(createPinia())
})
afterEach(() => {
  vi.restoreAllMocks()
  document.body.innerHTML = ''
})

const plain = (key: string, params: Record<string, unknown>, n: number) => `${key}:${n}:${JSON.stringify(params)}`

describe('sheet texts', () => {
  it.each([
    ['three images', [png('a'), png('b'), png('c')], 'chat.photosSelected:3:{"count":3}'],
    ['an image and a file', [png('a'), pdf], 'chat.albumFiles:2:{"count":2}'],
    ['one image: its name', [png('cat.png')], 'cat.png'],
    ['one document: nothing', [pdf], ''],
    ['one empty image: nothing', [file('e.png', 'image/png', 0)], ''],
  ])('meta of %s', (_n, files, want) => {
    expect(filesMetaLine(files, plain)).toBe(want)
  })

  it.each([
    [null, 1536, '1.5 KB'],
    [7.4, 512, '7s · 512 B'],
    [59.6, 3 * 1048576, '1:00 · 3.0 MB'],
    [125, null, '2:05'],
    [Number.NaN, 0, '0 B'],
  ])('video meta of %s s and %s bytes is "%s"', (duration, size, want) => {
    expect(videoMetaLine(duration, size)).toBe(want)
  })

  it.each([
    [-1, ''],
    [0, '0s'],
    [60, '1:00'],
  ])('duration %s is "%s"', (seconds, want) => expect(durationText(seconds)).toBe(want))

  it.each([
    [0, 3, 0],
    [2, 2, 1],
    [4, 0, 0],
    [1, 5, 1],
  ])('selected %s of %s files is %s', (selected, count, want) => expect(selectedAfterChange(selected, count)).toBe(want))

  it.each([
    [png('a'), true],
    [file('v.mp4', 'video/mp4'), true],
    [file('e.png', 'image/png', 0), false],
    [pdf, false],
  ])('row %#: previewable %s', (f, want) => expect(canPreviewFile(f)).toBe(want))
})

describe('previewUrls', () => {
  it('makes URLs for previewable files only and releases them as files leave and when closed', async () => {
    const a = png('a')
    const b = png('b')
    const files = ref<File[]>([a, pdf, b])
    const scope = effectScope()
    const urls = scope.run(() => previewUrls(() => files.value))!
    expect([urls.urlOf(a), urls.urlOf(pdf), urls.urlOf(b)]).toEqual(['blob:t/1', '', 'blob:t/2'])
    files.value = [pdf, b]
    await nextTick()
    expect(revoked).toEqual(['blob:t/1'])
    scope.stop()
    expect(revoked).toEqual(['blob:t/1', 'blob:t/2'])
  })
})

function mountOptions(files: File[]) {
  const sent: unknown[] = []
  const removed: number[] = []
  let cancelled = 0
  const Host = defineComponent({
    setup: () => () =>
      h(AttachmentOptionsModal, {
        files,
        mentionCandidates: candidates,
        onSend: (p: unknown) => sent.push(p),
        onRemove: (i: number) => removed.push(i),
        onCancel: () => cancelled++,
      }),
  })
  const wrapper = mount(Host, { global: { plugins: [createAppI18n()] }, attachTo: document.body })
  const q = <T extends Element>(sel: string) => document.body.querySelector<T>(sel)
  const all = (sel: string) => [...document.body.querySelectorAll<HTMLElement>(sel)]
  const caption = () => q<HTMLTextAreaElement>('[data-testid="caption-field"]')!
  const type = async (text: string) => {
    for (const ch of text) {
      const area = caption()
      area.value += ch
      area.setSelectionRange(area.value.length, area.value.length)
      area.dispatchEvent(new InputEvent('input', { data: ch }))
      await settle()
    }
  }
  const key = async (k: string) => {
    caption().dispatchEvent(new KeyboardEvent('keydown', { key: k, cancelable: true, bubbles: true }))
    await settle()
  }
  return { wrapper, sent, removed, cancelled: () => cancelled, q, all, caption, type, key }
}

describe('AttachmentOptionsModal', () => {
  it('an image goes compressed by default; the caption carries its mention', async () => {
    const m = mountOptions([png('a.png')])
    await settle()
    expect(document.activeElement).toBe(m.caption())
    await m.type('hi @al')
    await m.key('Enter')
    await m.key('Enter')
    expect(m.sent).toEqual([
      {
        caption: 'hi @Alice',
        mentions: [{ kind: 'user', user_id: 'u-alice', card_id: null, start_offset: 3, length: 6 }],
        compressed: true,
        media: [null],
      },
    ])
  })

  it('choosing "Original (HD)" sends uncompressed, with a check at the choice', async () => {
    const m = mountOptions([png('a.png')])
    await settle()
    m.q<HTMLButtonElement>('[data-testid="attachment-options"]')!.click()
    await settle()
    expect(m.all('[role="menuitemradio"]').map((b) => [b.textContent?.trim(), b.getAttribute('aria-checked')])).toEqual([
      ['Compressed', 'true'],
      ['Original (HD)', 'false'],
    ])
    m.q<HTMLButtonElement>('[data-option="original"]')!.click()
    await settle()
    expect(m.q('[data-testid="attachment-options-menu"]')).toBeNull()
    m.q<HTMLButtonElement>('[data-testid="attachment-send"]')!.click()
    expect(m.sent).toMatchObject([{ caption: '', compressed: false }])
  })

  it.each([
    ['a document', [pdf], false, 0, 'report.pdf'],
    ['two images', [png('a'), png('b')], true, 2, 'a'],
  ])('%s', async (_n, files, options, thumbs, name) => {
    const m = mountOptions(files)
    await settle()
    expect(!!m.q('[data-testid="attachment-options"]')).toBe(options)
    expect(m.all('[data-testid="attachment-thumb"]')).toHaveLength(thumbs)
    const shown = m.q<HTMLImageElement>('[data-testid="attachment-preview-image"]')?.alt ?? m.q('[data-testid="attachment-preview-file"] p')?.textContent
    expect(shown).toBe(name)
  })

  it('the strip removes by index and Escape first closes an open list, then the sheet', async () => {
    const m = mountOptions([png('a'), png('b')])
    await settle()
    m.all('[data-testid="attachment-remove"]')[1].click()
    expect(m.removed).toEqual([1])
    await m.type('@')
    expect(m.q('[data-testid="mention-suggestions"]')).not.toBeNull()
    await m.key('Escape')
    expect([m.q('[data-testid="mention-suggestions"]'), m.cancelled()]).toEqual([null, 0])
    await m.key('Escape')
    expect(m.cancelled()).toBe(1)
  })

  it('closing the sheet releases every preview URL', async () => {
    const m = mountOptions([png('a'), png('b'), pdf])
    await settle()
    expect(created).toHaveLength(2)
    m.wrapper.unmount()
    expect(revoked.sort()).toEqual([...created].sort())
  })
})

describe('VideoPreviewModal', () => {
  it('offers three qualities, medium first chosen, and sends the one picked', async () => {
    const sent: unknown[] = []
    mount(VideoPreviewModal, {
      props: { src: 'blob:v', duration: 75, size: 2 * 1048576, onSend: (p: unknown) => sent.push(p) },
      global: { plugins: [createAppI18n()] },
      attachTo: document.body,
    })
    await settle()
    expect(document.body.querySelector('[data-testid="attachment-meta"]')?.textContent).toBe('1:15 · 2.0 MB')
    document.body.querySelector<HTMLButtonElement>('[data-testid="attachment-send"]')!.click()
    document.body.querySelector<HTMLButtonElement>('[data-testid="attachment-options"]')!.click()
    await settle()
    document.body.querySelector<HTMLButtonElement>('[data-option="low"]')!.click()
    await settle()
    document.body.querySelector<HTMLButtonElement>('[data-testid="attachment-send"]')!.click()
    expect(sent).toEqual([
      { caption: '', mentions: [], quality: 'medium' },
      { caption: '', mentions: [], quality: 'low' },
    ])
  })
})
