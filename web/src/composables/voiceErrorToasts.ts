// Every new failure of the voice-note store, shown once as a toast.
import { watch } from 'vue'
import { voiceErrorTextKey } from '@/services/voice/voiceError'

export function voiceErrorToasts(
  lastError: () => { code: string; nonce: number } | null,
  show: (text: string) => void,
  translate: (key: string) => string,
): () => void {
  return watch(lastError, (error, before) => {
    if (error && error.nonce !== before?.nonce) show(translate(voiceErrorTextKey(error.code)))
  })
}
