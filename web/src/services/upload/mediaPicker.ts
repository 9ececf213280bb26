// File pickers through a hidden file input: the web view shows the desktop's own chooser.
import { documentMimeType } from './mimeTypes'

export interface PickedDocument {
  file: File
  name: string
  mimeType: string
}

/** The chosen files, or an empty list when the chooser was closed. */
function chooseFiles(accept: string, multiple: boolean): Promise<File[]> {
  return new Promise((resolve) => {
    const input = document.createElement('input')
    input.type = 'file'
    input.accept = accept
    input.multiple = multiple
    input.style.display = 'none'
    let settled = false
    const finish = (files: File[]) => {
      if (settled) return
      settled = true
      window.removeEventListener('focus', onFocus)
      input.remove()
      resolve(files)
    }
    // Engines without a cancel event: focus comes back to the window once the chooser closes.
    const onFocus = () => setTimeout(() => finish(input.files ? [...input.files] : []), 500)
    input.addEventListener('change', () => finish(input.files ? [...input.files] : []))
    input.addEventListener('cancel', () => finish([]))
    window.addEventListener('focus', onFocus)
    document.body.appendChild(input)
    input.click()
  })
}

export async function pickImage(): Promise<File | undefined> {
  const [file] = await chooseFiles('image/*', false)
  if (!file) return undefined
  if (!file.type.startsWith('image/')) throw new Error('selected file is not an image')
  return file
}

/** Images only; callers keep the first 10. */
export async function pickImages(): Promise<File[]> {
  return (await chooseFiles('image/*', true)).filter((file) => file.type.startsWith('image/'))
}

export async function pickDocument(mimeTypes?: string[]): Promise<PickedDocument | undefined> {
  const [file] = await chooseFiles(mimeTypes?.join(',') ?? '', false)
  if (!file) return undefined
  const name = file.name || `file-${Date.now()}`
  return { file, name, mimeType: documentMimeType(name, file.type) }
}

export function isPickerCancel(error: unknown): boolean {
  const text = error instanceof Error ? error.message : String(error ?? '')
  return /cancelled|canceled|process was canceled/i.test(text)
}
