import { nextTick, onMounted, ref, watch } from 'vue'

// A field whose parent may refuse or rewrite what was typed. The element is only written while no
// IME composition runs: resetting it mid-composition breaks Khmer and Chinese input.
export function controlledInput(
  value: () => string | number | null | undefined,
  emit: (value: string) => void,
  resetAfterInput = true,
) {
  const element = ref<HTMLInputElement | HTMLTextAreaElement | null>(null)
  let composing = false

  const reconcile = () => {
    const field = element.value
    const wanted = value()
    if (!field || composing || wanted === undefined || wanted === null) return
    if (field.value !== String(wanted)) field.value = String(wanted)
  }

  const onInput = (event: Event) => {
    emit((event.target as HTMLInputElement).value)
    if (!resetAfterInput || (event as InputEvent).isComposing || composing) return
    void nextTick(reconcile)
  }
  const onCompositionStart = () => {
    composing = true
  }
  const onCompositionEnd = (event: CompositionEvent) => {
    composing = false
    emit((event.target as HTMLInputElement).value)
    if (resetAfterInput) void nextTick(reconcile)
  }

  watch(value, () => void nextTick(reconcile))
  onMounted(() => {
    if (element.value) element.value.value = String(value() ?? '')
  })

  return { element, onInput, onCompositionStart, onCompositionEnd }
}
