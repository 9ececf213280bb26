import { describe, expect, it } from 'vitest'
import { nextTick, ref } from 'vue'
import { voiceErrorToasts } from './voiceErrorToasts'

describe('voiceErrorToasts', () => {
  it('shows each new failure once, the same code twice too, with its text', async () => {
    const lastError = ref<{ code: string; nonce: number } | null>(null)
    const shown: string[] = []
    const stop = voiceErrorToasts(() => lastError.value, (text) => shown.push(text), (key) => `<${key}>`)
    for (const next of [
      { code: 'too-short', nonce: 1 },
      { code: 'too-short', nonce: 2 },
      { code: 'offline', nonce: 3 },
      { code: 'call_full', nonce: 4 },
    ]) {
      lastError.value = next
      await nextTick()
    }
    lastError.value = null
    await nextTick()
    stop()
    lastError.value = { code: 'busy', nonce: 5 }
    await nextTick()
    expect(shown).toEqual(['<chat.voiceTooShort>', '<chat.voiceTooShort>', '<chat.offlineVoice>', '<chat.recordingFailed>'])
  })
})
