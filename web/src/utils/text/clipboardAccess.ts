// Copying text out and pasting images in. The desktop page may not count as a secure context, so
// copying falls back to the document's copy command.
import { pastedImageExtension } from './fileKinds'

function copyWithCommand(text: string): boolean {
  const area = document.createElement('textarea')
  area.value = text
  area.setAttribute('readonly', '')
  Object.assign(area.style, { position: 'fixed', top: '0', left: '0', opacity: '0', pointerEvents: 'none' })
  document.body.appendChild(area)
  try {
    area.focus()
    area.select()
    return document.execCommand('copy')
  } catch {
    return false
  } finally {
    area.remove()
  }
}

export async function copyText(text: string): Promise<boolean> {
  if (typeof navigator !== 'undefined' && navigator.clipboard && window.isSecureContext) {
    try {
      await navigator.clipboard.writeText(text)
      return true
    } catch {
      // fall through to the copy command
    }
  }
  return copyWithCommand(text)
}

/** The image of a paste as a new file, or null when the paste is text or has no image. */
export function pastedImageFile(event: ClipboardEvent): File | null {
  const data = event.clipboardData
  if (!data) return null
  if (/\S/.test(data.getData('text/plain') ?? '')) return null
  const candidates: File[] = [...Array.from(data.files ?? [])]
  for (const item of Array.from(data.items ?? [])) {
    if (item.kind === 'file') {
      const file = item.getAsFile()
      if (file) candidates.push(file)
    }
  }
  const image = candidates.find((file) => file.type.startsWith('image/'))
  if (!image) return null
  return new File([image], `pasted-${Date.now()}.${pastedImageExtension(image.type)}`, { type: image.type })
}
