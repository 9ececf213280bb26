// The lists of a conversation's shared content: one list of files for the Media and Files tabs, one of
// links, each paged newest first by the `seq` of its last item. Every load is tagged with its channel:
// an answer for a channel no longer shown is dropped, the cache is written under the channel it was
// asked for, and a change of channel starts its own first page at once.
import { computed, ref, shallowRef, watch } from 'vue'
import type { FileEntry, LinkEntry, Listing } from '@/services/files/fileListing'
import { loadErrorText } from '@/stores/storeSupport'
import { createRequestGeneration } from '@/utils/requestGeneration'
import { isMediaType } from '@/utils/text/fileKinds'

export const SHARED_PAGE_SIZE = 30

export type SharedTab = 'media' | 'files' | 'links'

export type SharedFile = FileEntry
export type SharedLink = LinkEntry
export type Page<T> = Listing<T>

export interface SharedContentSource {
  files(team: string, channel: string, beforeSeq?: number): Promise<Page<SharedFile>>
  links(team: string, channel: string, beforeSeq?: number): Promise<Page<SharedLink>>
  cachedFiles(channel: string): Promise<Page<SharedFile>>
  storeFiles(team: string, channel: string, files: SharedFile[]): Promise<void>
}

const numericSeq = (item: { seq?: unknown } | undefined) =>
  typeof item?.seq === 'number' && Number.isFinite(item.seq) ? item.seq : undefined

export function sharedContentPaging(options: { team: () => string; channel: () => string; source: SharedContentSource }) {
  const { source } = options
  const tab = ref<SharedTab>('media')
  const files = shallowRef<SharedFile[]>([])
  const links = shallowRef<SharedLink[]>([])
  const filesMore = ref(false)
  const linksMore = ref(false)
  const loading = ref(false)
  const error = ref('')
  const loaded = ref(false)
  const manual = ref(false)
  const scope = () => `${options.team()}\n${options.channel()}`
  const answers = createRequestGeneration(scope)

  const isLinks = () => tab.value === 'links'
  const media = computed(() => files.value.filter((f) => isMediaType(f.file_mime_type)))
  const documents = computed(() => files.value.filter((f) => !isMediaType(f.file_mime_type)))
  const lastOfTab = () => (isLinks() ? links.value.at(-1) : files.value.at(-1))
  /** The cursor of the next page; none when the last item has no number, which ends paging. */
  const cursor = computed(() => numericSeq(lastOfTab()))
  const hasMore = computed(() => (isLinks() ? linksMore.value : filesMore.value) && cursor.value !== undefined)

  async function loadPage(more: boolean): Promise<void> {
    const team = options.team()
    const channel = options.channel()
    if (!team || !channel || loading.value) return
    const before = more ? cursor.value : undefined
    if (more && before === undefined) return
    const onLinks = isLinks()
    const ticket = answers.begin()
    loading.value = true
    error.value = ''
    try {
      if (onLinks) {
        const page = await source.links(team, channel, before)
        if (!ticket.isCurrent()) return
        links.value = more ? [...links.value, ...page.items] : page.items
        linksMore.value = page.hasMore
      } else {
        if (!more) {
          const cached = await source.cachedFiles(channel).catch(() => null)
          if (ticket.isCurrent() && cached && cached.items.length && files.value.length === 0) {
            files.value = cached.items
            filesMore.value = cached.hasMore
            loaded.value = true
          }
        }
        const page = await source.files(team, channel, before)
        // The page belongs to the channel it was asked for, whatever shows now.
        void source.storeFiles(team, channel, page.items).catch(() => undefined)
        if (!ticket.isCurrent()) return
        files.value = more ? [...files.value, ...page.items] : page.items
        filesMore.value = page.hasMore
      }
      manual.value = false
    } catch (failure) {
      if (!ticket.isCurrent()) return
      error.value = loadErrorText(failure)
      if (more) manual.value = true
    } finally {
      if (ticket.isCurrent()) {
        loading.value = false
        loaded.value = true
      }
    }
  }

  function loadFirstIfEmpty() {
    const empty = isLinks() ? links.value.length === 0 : files.value.length === 0
    if (options.channel() && empty) void loadPage(false)
  }

  function clear() {
    answers.invalidate()
    files.value = []
    links.value = []
    filesMore.value = false
    linksMore.value = false
    loaded.value = false
    loading.value = false
    manual.value = false
    error.value = ''
  }

  watch(tab, loadFirstIfEmpty)
  watch(scope, () => {
    clear()
    loadFirstIfEmpty()
  })
  loadFirstIfEmpty()

  return {
    tab,
    files,
    links,
    media,
    documents,
    loading,
    error,
    loaded,
    manual,
    cursor,
    hasMore,
    loadMore: () => loadPage(true),
    retry: () => {
      manual.value = false
      return loadPage(true)
    },
  }
}
