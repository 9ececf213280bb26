import { afterEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h } from 'vue'
import { createPinia, setActivePinia } from 'pinia'
import { enableAutoUnmount, mount } from '@vue/test-utils'
import { useI18n } from 'vue-i18n'
import { createAppI18n } from '@/i18n'
import { useChatStore } from '@/stores/chat/chatStore'
import { useChatVoiceStore } from '@/stores/chatVoice'
import { useThreadMedia } from './threadMedia'

enableAutoUnmount(afterEach)

function host() {
  const pinia = createPinia()
  setActivePinia(pinia)
  let media!: ReturnType<typeof useThreadMedia>
  const Host = defineComponent({
    setup() {
      const { t } = useI18n()
      media = useThreadMedia({ rootId: () => 'root-1', messages: () => [], t })
      return () => h('div')
    },
  })
  const wrapper = mount(Host, { global: { plugins: [pinia, createAppI18n()] } })
  return { wrapper, media, voice: useChatVoiceStore(), chat: useChatStore() }
}

describe('leaving a thread', () => {
  it.each([
    { state: 'recording', cancelled: 1 },
    { state: 'locked', cancelled: 1 },
    { state: 'idle', cancelled: 0 },
  ] as const)('with the recorder $state', ({ state, cancelled }) => {
    const { wrapper, voice } = host()
    const cancel = vi.fn(async () => undefined)
    voice.cancel = cancel
    voice.state = state
    wrapper.unmount()
    expect(cancel).toHaveBeenCalledTimes(cancelled)
  })
})

describe('retry in a thread', () => {
  it.each([
    { name: 'a kept voice recording is uploaded again', keptRecording: true, upload: 1, resend: 0 },
    { name: 'a failed text goes back to the chat store', keptRecording: false, upload: 0, resend: 1 },
  ])('$name', ({ keptRecording, upload, resend }) => {
    const { media, voice, chat } = host()
    voice.hasFailedRecording = () => keptRecording
    const retryUpload = vi.fn(async () => undefined)
    voice.retryUpload = retryUpload
    const retry = vi.fn()
    chat.retry = retry
    chat.hasFailedFile = () => false
    media.retry('local-1')
    expect(retryUpload).toHaveBeenCalledTimes(upload)
    expect(retry).toHaveBeenCalledTimes(resend)
  })
})

describe('drops while busy', () => {
  it.each([
    { name: 'nothing going on', recording: false, chosen: 0, idle: true },
    { name: 'recording a voice note', recording: true, chosen: 0, idle: false },
    { name: 'files waiting in the sheet', recording: false, chosen: 1, idle: false },
  ])('$name', ({ recording, chosen, idle }) => {
    const { media, voice } = host()
    voice.state = recording ? 'recording' : 'idle'
    media.attachments.pendingFiles.value = Array.from({ length: chosen }, (_, i) => new File(['x'], `f${i}.png`, { type: 'image/png' }))
    expect(media.idle()).toBe(idle)
  })
})
