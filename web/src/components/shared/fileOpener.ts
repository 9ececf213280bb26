// Opening listed files: pictures and videos in the media viewer among their neighbours (fetched a
// little ahead), anything else in the file preview.
import { computed, ref, shallowRef, watch } from 'vue'
import { prefetchFiles } from '@/services/download/downloads'
import type { FileEntry } from '@/services/files/fileListing'
import { isMediaType } from '@/utils/text/fileKinds'
import { neighbourPrefetch, viewerItemOf } from './viewerItems'

export function fileOpener(scope: () => string) {
  const viewerFiles = shallowRef<FileEntry[]>([])
  const viewerIndex = ref(0)
  const viewerItems = computed(() => viewerFiles.value.map(viewerItemOf))
  const preview = shallowRef<FileEntry | null>(null)
  const open = computed(() => viewerFiles.value.length > 0 || preview.value !== null)

  /** A picture or video opens among the media of `list` (alone when it is not there); anything else previews. */
  function openFile(file: FileEntry, list: readonly FileEntry[]) {
    if (!isMediaType(file.file_mime_type)) {
      preview.value = file
      return
    }
    const media = list.filter((f) => isMediaType(f.file_mime_type))
    const at = media.findIndex((f) => f.id === file.id)
    viewerFiles.value = at < 0 ? [file] : media
    viewerIndex.value = Math.max(0, at)
  }

  watch([viewerFiles, viewerIndex], ([files, index]) => {
    const shown = files[index]
    if (!shown) return
    const self = { url: shown.file_url, kind: viewerItemOf(shown).kind, mimeType: shown.file_mime_type ?? '', name: shown.file_name, priority: 'high' as const, scope: scope() }
    void prefetchFiles([self, ...neighbourPrefetch(files, index, scope())]).catch(() => undefined)
  })

  return {
    viewerIndex,
    viewerItems,
    preview,
    open,
    openFile,
    closeMedia: () => (viewerFiles.value = []),
    closePreview: () => (preview.value = null),
  }
}

export type FileOpener = ReturnType<typeof fileOpener>
