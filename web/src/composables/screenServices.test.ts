import { afterEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h, nextTick } from 'vue'
import { enableAutoUnmount, mount } from '@vue/test-utils'
import { chooseAttachments, oversized } from './attachmentChoice'
import { fileDropZone, splitDropped } from './fileDropZone'
import { messageMenu } from './messageMenu'
import { removedSenderProfile } from './removedSenderProfile'
import { tapToDismiss } from './tapToDismiss'

enableAutoUnmount(afterEach)

// The size is stated, not allocated: a 25 MiB buffer only slows the test.
const file = (name: string, type: string, size = 10) =>
  Object.defineProperty(new File([], name, { type }), 'size', { value: size })
const images = (n: number) => Array.from({ length: n }, (_, i) => file(`p${i}.png`, 'image/png'))

afterEach(() => {
  vi.useRealTimers()
  document.body.innerHTML = ''
})

describe('chooseAttachments', () => {
  const v1 = file('a.mp4', 'video/mp4')
  const v2 = file('b.mp4', 'video/mp4')
  it.each([
    ['nothing', [], 0, null, 0],
    ['12 images: the first 10, 2 skipped', images(12), 10, null, 2],
    ['two videos alone: the first to the video sheet, 1 skipped', [v1, v2], 0, v1, 1],
    ['three images and a video: the images, the video skipped', [...images(3), v1], 3, null, 1],
    ['a document and a video', [file('d.pdf', 'application/pdf'), v1], 1, null, 1],
  ])('%s', (_n, all, count, video, skipped) => {
    const got = chooseAttachments(all)
    expect([got.files.length, got.video, got.skipped]).toEqual([count, video, skipped])
  })

  it('one oversized file stops the send', () => {
    const limit = 25 * 1024 * 1024
    expect(oversized([file('s', 'image/png', 5), file('big', 'image/png', limit + 1)], limit)?.name).toBe('big')
    expect(oversized([file('s', 'image/png', limit)], limit)).toBeNull()
  })
})

// A data transfer as the engine gives it on drop; `entries` false mimics engines without file-system entries.
function transfer(items: { file: File; directory?: boolean }[], entries = true) {
  return {
    types: ['Files'],
    dropEffect: 'none',
    files: items.map((i) => i.file),
    items: items.map((i) => ({
      kind: 'file',
      getAsFile: () => i.file,
      webkitGetAsEntry: entries ? () => ({ isDirectory: !!i.directory }) : undefined,
    })),
  } as unknown as DataTransfer
}

describe('splitDropped', () => {
  it.each([
    ['a directory entry is a folder', [{ file: file('dir', ''), directory: true }, { file: images(1)[0] }], true, 1, 1],
    ['without entries, an empty typeless file is a folder', [{ file: file('dir', '', 0) }, { file: images(1)[0] }], false, 1, 1],
    ['an empty typeless file with an entry that is a file is a file', [{ file: file('x', '', 0) }], true, 1, 0],
  ])('%s', (_n, items, entries, files, folders) => {
    const got = splitDropped(transfer(items, entries))
    expect([got.files.length, got.folders]).toEqual([files, folders])
  })
})

function dragEvent(type: string, data: DataTransfer | null, relatedTarget: EventTarget | null = document.body) {
  const event = new Event(type, { cancelable: true }) as DragEvent
  Object.defineProperty(event, 'dataTransfer', { value: data })
  Object.defineProperty(event, 'relatedTarget', { value: relatedTarget })
  return event
}

function zoneHost(enabled = true) {
  const onDrop = vi.fn()
  let zone!: ReturnType<typeof fileDropZone>
  const wrapper = mount(defineComponent({ setup: () => ((zone = fileDropZone({ onDrop, enabled: () => enabled })), () => h('div')) }))
  return { wrapper, zone: () => zone, onDrop }
}

describe('fileDropZone', () => {
  it('nested enters and leaves keep it active until the last leave; a drop hands over files and folders', () => {
    const { zone, onDrop } = zoneHost()
    const data = transfer([{ file: images(1)[0] }, { file: file('dir', ''), directory: true }])
    zone().handlers.dragenter(dragEvent('dragenter', data))
    zone().handlers.dragenter(dragEvent('dragenter', data))
    zone().handlers.dragleave(dragEvent('dragleave', data))
    expect(zone().active.value).toBe(true)
    const over = dragEvent('dragover', data)
    zone().handlers.dragover(over)
    expect([over.defaultPrevented, data.dropEffect]).toEqual([true, 'copy'])
    const drop = dragEvent('drop', data)
    zone().handlers.drop(drop)
    expect(drop.defaultPrevented).toBe(true)
    expect(zone().active.value).toBe(false)
    expect(onDrop).toHaveBeenCalledWith({ files: [data.files[0]], folders: 1 })
  })

  it('a drag of text passes untouched', () => {
    const { zone } = zoneHost()
    const text = { types: ['text/plain'] } as unknown as DataTransfer
    const enter = dragEvent('dragenter', text)
    zone().handlers.dragenter(enter)
    expect([enter.defaultPrevented, zone().active.value]).toEqual([false, false])
  })

  it('leaving the window resets; a silent drag resets after half a second', () => {
    vi.useFakeTimers()
    const { zone } = zoneHost()
    const data = transfer([{ file: images(1)[0] }])
    zone().handlers.dragenter(dragEvent('dragenter', data))
    zone().handlers.dragleave(dragEvent('dragleave', data, null))
    expect(zone().active.value).toBe(false)
    zone().handlers.dragenter(dragEvent('dragenter', data))
    vi.advanceTimersByTime(400)
    expect(zone().active.value).toBe(true)
    vi.advanceTimersByTime(400)
    expect(zone().active.value).toBe(false)
  })

  it('disabled: no flag, "none" effect, a drop sends nothing', () => {
    const { zone, onDrop } = zoneHost(false)
    const data = transfer([{ file: images(1)[0] }])
    zone().handlers.dragenter(dragEvent('dragenter', data))
    const over = dragEvent('dragover', data)
    zone().handlers.dragover(over)
    zone().handlers.drop(dragEvent('drop', data))
    expect([zone().active.value, data.dropEffect, onDrop.mock.calls.length]).toEqual([false, 'none', 0])
  })
})

describe('messageMenu', () => {
  it('opening for another message while open closes first, then shows the new one on the next render', async () => {
    const menu = messageMenu((id) => ({ id }))
    menu.openContextMenu({ id: 'm1' })
    expect(menu.contextMessage.value).toEqual({ id: 'm1' })
    menu.openReactionUsers({ id: 'm2', point: { x: 1, y: 2 } })
    expect(menu.contextMenu.visible).toBe(false)
    await nextTick()
    expect(menu.contextMenu).toMatchObject({ visible: true, messageId: 'm2', view: 'reactions', point: { x: 1, y: 2 } })
    menu.closeContextMenu()
    expect(menu.contextMenu).toMatchObject({ visible: false, messageId: null, view: 'menu', point: null })
  })
})

describe('tapToDismiss', () => {
  function setup() {
    document.body.innerHTML = '<textarea></textarea><div id="list"></div><button data-testid="action-btn"><i id="icon"></i></button>'
    const area = document.querySelector('textarea')!
    area.focus()
    const blurInput = vi.fn()
    let clock = 1000
    const tap = tapToDismiss(() => ({ blurInput }), () => clock)
    const down = (id: string, button = 0) => {
      const target = id === 'area' ? area : document.getElementById(id)!
      const event = new Event('pointerdown') as PointerEvent
      Object.defineProperty(event, 'button', { value: button })
      Object.defineProperty(event, 'target', { value: target })
      tap.onContainerPointerDown(event)
    }
    return { tap, blurInput, down, advance: (ms: number) => (clock += ms) }
  }

  it.each([
    ['the list', 'list', 0, 1],
    ['the field itself', 'area', 0, 0],
    ['the composer\'s own button', 'icon', 0, 0],
    ['a secondary button', 'list', 2, 0],
  ])('a tap on %s', (_n, id, button, blurs) => {
    const s = setup()
    s.down(id, button)
    expect(s.blurInput).toHaveBeenCalledTimes(blurs)
  })

  it('menus stay shut for 400 ms after the dismissing tap', () => {
    const s = setup()
    expect(s.tap.isDismissing()).toBe(false)
    s.down('list')
    expect(s.tap.isDismissing()).toBe(true)
    s.advance(399)
    expect(s.tap.isDismissing()).toBe(true)
    s.advance(1)
    expect(s.tap.isDismissing()).toBe(false)
  })
})

describe('removedSenderProfile', () => {
  it.each([
    ['a removed sender', [{ sender_id: 'u1', sender_name: 'Old', sender_is_active: false }], { id: 'u1', display_name: 'Old', phone: '', role: 'member', is_active: false }],
    ['an active sender', [{ sender_id: 'u1', sender_name: 'Old', sender_is_active: true }], null],
    ['someone else', [{ sender_id: 'u2', sender_is_active: false }], null],
  ])('%s', (_n, messages, want) => {
    expect(removedSenderProfile('u1', messages)).toEqual(want)
  })
})
