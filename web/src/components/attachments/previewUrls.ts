// Object URLs for the files a sheet previews: made when a file is listed, released when it leaves
// the list and when the sheet closes, so no file's bytes outlive the sheet.
import { getCurrentScope, onScopeDispose, shallowReactive, toRaw, watch } from 'vue'
import { canPreviewFile } from './attachmentText'

export function previewUrls(files: () => readonly File[]) {
  const urls = shallowReactive(new Map<File, string>())

  function release(file: File) {
    const url = urls.get(file)
    if (url) URL.revokeObjectURL(url)
    urls.delete(file)
  }

  watch(
    files,
    (current) => {
      // Keyed by the file itself, never by a reactive wrapper of it.
      const list = current.map((file) => toRaw(file))
      const listed = new Set(list)
      for (const file of [...urls.keys()]) if (!listed.has(file)) release(file)
      for (const file of list) if (canPreviewFile(file) && !urls.has(file)) urls.set(file, URL.createObjectURL(file))
    },
    { immediate: true },
  )

  function releaseAll() {
    for (const file of [...urls.keys()]) release(file)
  }
  if (getCurrentScope()) onScopeDispose(releaseAll)

  return { urlOf: (file: File | undefined) => (file ? urls.get(toRaw(file)) ?? '' : ''), releaseAll }
}
