// The app's one toast; shown by the Snackbar of the app root.
import { nextTick, reactive } from 'vue'

export type ToastKind = 'default' | 'error'

export const toast = reactive({
  visible: false,
  message: '',
  kind: 'default' as ToastKind,
  duration: 2000,
  notify,
  dismiss,
})

/** The same text again hides the toast and shows it on the next tick, so its timer starts over. */
export function notify(message: string, kind: ToastKind = 'default', duration = 2000): void {
  toast.kind = kind
  toast.duration = duration
  if (toast.visible && toast.message === message) {
    toast.visible = false
    void nextTick(() => {
      toast.visible = true
    })
    return
  }
  toast.message = message
  toast.visible = true
}

export function dismiss(): void {
  toast.visible = false
}
