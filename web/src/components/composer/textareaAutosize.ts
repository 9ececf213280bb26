// Grows a text area with its content up to a cap, and tells whether it holds more than one line.
import { onActivated, onMounted, ref } from 'vue'

export interface AutosizeOptions {
  maxHeightPx: number
  onGrow?: () => void
}

const MULTILINE_SLACK_PX = 4

export function textareaAutosize(options: AutosizeOptions) {
  const textareaRef = ref<HTMLTextAreaElement | null>(null)
  const isMultiline = ref(false)
  let lineHeight = 0

  function measure(): boolean {
    const area = textareaRef.value
    if (!area) return false
    const before = area.style.height
    area.style.height = 'auto'
    const content = area.scrollHeight
    // Hidden (no layout): keep what was there.
    if (content === 0) {
      area.style.height = before
      return false
    }
    if (!lineHeight) lineHeight = content
    area.style.height = `${Math.min(content, options.maxHeightPx)}px`
    isMultiline.value = content > lineHeight + MULTILINE_SLACK_PX
    return area.style.height !== before
  }

  function resize() {
    if (measure()) options.onGrow?.()
  }

  onMounted(resize)
  onActivated(resize)
  return { textareaRef, isMultiline, resize }
}
