// The Files tab's lists: the files channel's folders and unfiled files, one open folder paged by seq,
// cached copies first and offline, and the folder and move operations of a channel admin. Every
// answer is applied only while the files channel is still the one it was asked for.
import { computed, ref, shallowRef } from 'vue'
import { apiDelete, apiGet, apiPatch, apiPost, isNetworkError } from '@/services/api'
import {
  deleteFolder as forgetCachedFolder,
  listCachedFiles,
  listCachedFolders,
  putFiles,
  putFolders,
  replaceFilesRange,
  setMessageFolder,
  type CachedFolder,
} from '@/services/cache/channelFilesCache'
import { isCacheEnabled } from '@/services/cache/messageCache'
import { autoDownload, cancelScope, prefetchFiles, warmIndex } from '@/services/download/downloads'
import { cachedItemsOf, fetchFiles, type FileEntry, type FileQuery } from '@/services/files/fileListing'
import { channelPath, isFiniteNumber, isRecord, isText } from '@/stores/storeSupport'
import { createRequestGeneration } from '@/utils/requestGeneration'
import { isImageType, matchesFileFilter } from '@/utils/text/fileKinds'

export const FILES_PAGE_SIZE = 30
export const PRELOAD_SIZE = 60

export type Folder = CachedFolder
export type FilesFilter = 'all' | 'media' | 'doc'

export interface FilesBrowserOptions {
  team: () => string
  channel: () => string
  /** A toast of a catalogue key: failures, unless said otherwise. */
  toast: (key: string, kind?: 'error' | 'default') => void
}

function foldersOf(answer: unknown): { folders: Folder[]; unorganized: number } {
  if (!isRecord(answer) || !Array.isArray(answer.folders)) throw new Error('the folders answer holds no list')
  const folders = answer.folders.filter((f): f is Folder => isRecord(f) && isText(f.id) && isText(f.name))
  return { folders, unorganized: isFiniteNumber(answer.unorganized_count) ? answer.unorganized_count : 0 }
}

const fromCache = (files: Awaited<ReturnType<typeof listCachedFiles>>['files']): FileEntry[] =>
  files.map((f) => ({ ...f, file_mime_type: f.file_mime_type || null, file_thumbnail_url: f.file_thumbnail_url ?? null, folder_id: f.folder_id ?? null }))

/** The next page's cursor: the last listed seq; none (no more paging) when it has no number. */
export const cursorOf = (list: readonly FileEntry[]) => {
  const seq = list.at(-1)?.seq
  return isFiniteNumber(seq) ? seq : undefined
}

export function filesBrowser(options: FilesBrowserOptions) {
  const { team, channel, toast } = options
  const page = ref<'folders' | 'files'>('folders')
  const openFolder = ref<string | null>(null)
  const folders = shallowRef<Folder[]>([])
  const unfiledCount = ref(0)
  const unfiled = shallowRef<FileEntry[]>([])
  const unfiledMore = ref(false)
  const files = shallowRef<FileEntry[]>([])
  const filesMore = ref(false)
  const foldersLoading = ref(false)
  const filesLoading = ref(false)
  const loadingMore = ref(false)
  const loadMoreFailed = ref(false)
  const offline = ref(false)
  const filter = ref<FilesFilter>('all')
  let warmed = ''
  const answers = createRequestGeneration(channel)

  const canList = () => !!team() && !!channel()
  const keep = (f: FileEntry) => matchesFileFilter(f.file_mime_type, filter.value === 'doc' ? 'files' : filter.value)
  const shownUnfiled = computed(() => unfiled.value.filter(keep))
  const shownFiles = computed(() => files.value.filter(keep))
  const openTitle = computed(() => folders.value.find((f) => f.id === openFolder.value)?.name ?? '')
  const openCount = computed(() =>
    openFolder.value === null ? unfiledCount.value : (folders.value.find((f) => f.id === openFolder.value)?.file_count ?? 0),
  )

  function failed(error: unknown, what: string): boolean {
    if (isNetworkError(error)) {
      offline.value = true
      return true
    }
    console.warn(`[files] ${what}`, error)
    return false
  }

  // ---- prefetch ----
  async function prefetchListed(list: readonly FileEntry[], scope: string, autoDownloads = true) {
    const thumbs = list.filter((f) => f.file_thumbnail_url)
    await warmIndex([...thumbs.map((f) => f.file_thumbnail_url), ...list.map((f) => f.file_url)]).catch(() => undefined)
    void prefetchFiles(thumbs.map((f) => ({ url: f.file_thumbnail_url!, kind: 'thumbnail' as const, mimeType: 'image/jpeg', name: 'thumbnail.jpg', scope }))).catch(() => undefined)
    if (!autoDownloads) return
    for (const f of list) {
      if (!f.file_thumbnail_url && isImageType(f.file_mime_type)) void autoDownload(f.file_url, f.file_name, f.file_mime_type, f.file_size, f.message_id, null, scope).catch(() => undefined)
    }
  }

  async function warmChannel(teamId: string, id: string, ticket: ReturnType<typeof answers.begin>) {
    if (warmed === id) return
    warmed = id
    try {
      const listing = await fetchFiles(teamId, id, { limit: PRELOAD_SIZE })
      if (!ticket.isCurrent()) return
      await replaceFilesRange(id, cachedItemsOf(listing.items), teamId)
      void prefetchListed(listing.items, id, false)
    } catch (error) {
      if (warmed === id) warmed = ''
      console.warn('[files] failed to warm the channel listing', error)
    }
  }

  // ---- folders ----
  async function loadFolders() {
    const teamId = team()
    const id = channel()
    if (!teamId || !id) return
    const ticket = answers.begin()
    let answered = false
    if (folders.value.length === 0) {
      foldersLoading.value = true
      if (isCacheEnabled()) {
        void listCachedFolders(id).then((cached) => {
          if (answered || !ticket.isCurrent() || folders.value.length) return
          folders.value = cached.folders
          unfiledCount.value = cached.unorganized_count
          if (cached.folders.length || cached.unorganized_count) foldersLoading.value = false
        })
      }
    }
    try {
      const answer = foldersOf(await apiGet(`${channelPath(teamId, id)}/folders`))
      answered = true
      if (!ticket.isCurrent()) return
      folders.value = answer.folders
      unfiledCount.value = answer.unorganized
      offline.value = false
      void putFolders(id, answer.folders, teamId)
      void warmChannel(teamId, id, ticket)
    } catch (error) {
      answered = true
      if (!ticket.isCurrent()) return
      if (failed(error, 'failed to load folders') && folders.value.length === 0) {
        const cached = await listCachedFolders(id)
        if (ticket.isCurrent()) {
          folders.value = cached.folders
          unfiledCount.value = cached.unorganized_count
        }
      }
    } finally {
      if (ticket.isCurrent()) foldersLoading.value = false
    }
  }

  // ---- pages of files ----
  /** One page of the unfiled files (folders page) or of the open page's files. */
  async function loadPage(which: 'unfiled' | 'files', more: boolean) {
    const teamId = team()
    const id = channel()
    if (!teamId || !id) return
    const list = which === 'unfiled' ? unfiled : files
    const hasMore = which === 'unfiled' ? unfiledMore : filesMore
    const folderId = which === 'unfiled' ? null : openFolder.value
    const before = more ? cursorOf(list.value) : undefined
    if (more && before === undefined) {
      hasMore.value = false
      return
    }
    const query: FileQuery = { folderId, beforeSeq: before, limit: FILES_PAGE_SIZE }
    const ticket = answers.begin()
    if (more) loadingMore.value = true
    else {
      list.value = []
      filesLoading.value = true
      if (isCacheEnabled()) {
        void listCachedFiles(id, query).then((cached) => {
          if (ticket.isCurrent() && list.value.length === 0 && cached.files.length) list.value = fromCache(cached.files)
        })
      }
    }
    try {
      const listing = await fetchFiles(teamId, id, query)
      if (!ticket.isCurrent()) return
      list.value = more ? [...list.value, ...listing.items] : listing.items
      hasMore.value = listing.hasMore
      offline.value = false
      loadMoreFailed.value = false
      void putFiles(id, cachedItemsOf(listing.items), teamId)
      void prefetchListed(listing.items, id)
    } catch (error) {
      if (!ticket.isCurrent()) return
      const what = which === 'unfiled' ? 'failed to load uncategorized files' : 'failed to load files'
      if (failed(error, what)) {
        const cached = await listCachedFiles(id, query)
        if (!ticket.isCurrent()) return
        if (more) {
          list.value = [...list.value, ...fromCache(cached.files)]
          hasMore.value = cached.has_more
          if (cached.files.length === 0 && cached.has_more) loadMoreFailed.value = true
        } else if (list.value.length === 0) {
          list.value = fromCache(cached.files)
          hasMore.value = cached.has_more
        }
        return
      }
      if (which === 'files') toast('files.loadFailed')
      if (more) loadMoreFailed.value = true
    } finally {
      if (ticket.isCurrent()) {
        if (more) loadingMore.value = false
        else filesLoading.value = false
      }
    }
  }

  const loadFoldersPage = () => Promise.all([loadFolders(), loadPage('unfiled', false)])
  const loadMore = () => loadPage(page.value === 'folders' ? 'unfiled' : 'files', true)
  function retryMore() {
    loadMoreFailed.value = false
    return loadMore()
  }

  function reset() {
    answers.invalidate()
    page.value = 'folders'
    openFolder.value = null
    folders.value = []
    unfiledCount.value = 0
    unfiled.value = []
    unfiledMore.value = false
    files.value = []
    filesMore.value = false
    foldersLoading.value = false
    filesLoading.value = false
    loadingMore.value = false
    loadMoreFailed.value = false
  }

  /** Another channel: the old one's queued downloads go, the lists start over. */
  function switchedFrom(old: string) {
    if (old) cancelScope(old)
    reset()
    return loadFoldersPage()
  }

  function open(folderId: string | null) {
    page.value = 'files'
    openFolder.value = folderId
    loadMoreFailed.value = false
    return loadPage('files', false)
  }

  function back() {
    page.value = 'folders'
    openFolder.value = null
    files.value = []
    filesMore.value = false
    loadMoreFailed.value = false
  }

  // ---- a channel admin's operations ----
  async function saveFolderName(folder: Folder | null, name: string): Promise<boolean> {
    const trimmed = name.trim()
    if (!trimmed || !canList()) return false
    const base = `${channelPath(team(), channel())}/folders`
    try {
      if (folder) await apiPatch(`${base}/${encodeURIComponent(folder.id)}`, { name: trimmed })
      else await apiPost(base, { name: trimmed })
    } catch (error) {
      console.warn('[files] save folder name failed', error)
      toast(isNetworkError(error) ? 'errors.offline' : folder ? 'files.folderRenameFailed' : 'files.folderCreateFailed')
      return true
    }
    void loadFolders()
    return true
  }

  async function removeFolder(folder: Folder) {
    if (!canList()) return
    const id = channel()
    try {
      await apiDelete(`${channelPath(team(), id)}/folders/${encodeURIComponent(folder.id)}`)
    } catch (error) {
      console.warn('[files] delete folder failed', error)
      toast(isNetworkError(error) ? 'errors.offline' : 'files.folderDeleteFailed')
      return
    }
    if (page.value === 'files' && openFolder.value === folder.id) back()
    void forgetCachedFolder(id, folder.id)
    void loadFoldersPage()
  }

  async function move(file: FileEntry, folderId: string | null): Promise<boolean> {
    if (!canList()) return false
    const id = channel()
    try {
      await apiPost(`${channelPath(team(), id)}/messages/${encodeURIComponent(file.message_id)}/folder`, { folder_id: folderId })
    } catch (error) {
      console.warn('[files] move file failed', error)
      toast(isNetworkError(error) ? 'errors.offline' : 'files.moveFailed')
      return false
    }
    const shownFolder = page.value === 'files' ? openFolder.value : null
    if (folderId !== shownFolder) {
      // Every item of the message moves with it.
      const gone = (f: FileEntry) => f.message_id !== file.message_id
      files.value = files.value.filter(gone)
      unfiled.value = unfiled.value.filter(gone)
    }
    void setMessageFolder(id, file.message_id, folderId)
    void loadFoldersPage()
    toast('files.moveSuccess', 'default')
    return true
  }

  return {
    page,
    openFolder,
    folders,
    unfiledCount,
    unfiled,
    unfiledMore,
    files,
    filesMore,
    foldersLoading,
    filesLoading,
    loadingMore,
    loadMoreFailed,
    offline,
    filter,
    shownUnfiled,
    shownFiles,
    openTitle,
    openCount,
    loadFolders,
    loadFoldersPage,
    loadFirstFiles: () => loadPage('files', false),
    loadMore,
    retryMore,
    switchedFrom,
    reset,
    open,
    back,
    saveFolderName,
    removeFolder,
    move,
  }
}
