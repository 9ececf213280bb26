// Files dragged onto a screen: a flag while a file drag is over it, and the dropped files and folders.
import { onBeforeUnmount, readonly, ref } from 'vue'

export interface DroppedItems {
  files: File[]
  folders: number
}

export interface DropZoneOptions {
  onDrop(items: DroppedItems): void
  enabled(): boolean
}

const POLL_MS = 250
// Some drags leave the window without a leave event; silence this long ends them.
const STALE_MS = 500

const carriesFiles = (event: DragEvent) => Array.from(event.dataTransfer?.types ?? []).includes('Files')

/** Folders cannot be sent: a directory entry, or where entries are missing, an empty typeless file. */
export function splitDropped(transfer: DataTransfer | null): DroppedItems {
  const files: File[] = []
  let folders = 0
  const items = Array.from(transfer?.items ?? [])
  if (items.length) {
    for (const item of items) {
      if (item.kind !== 'file') continue
      const entry = typeof item.webkitGetAsEntry === 'function' ? item.webkitGetAsEntry() : null
      const file = item.getAsFile()
      if (entry?.isDirectory || (!entry && file && file.type === '' && file.size === 0)) folders++
      else if (file) files.push(file)
    }
    return { files, folders }
  }
  for (const file of Array.from(transfer?.files ?? [])) {
    if (file.type === '' && file.size === 0) folders++
    else files.push(file)
  }
  return { files, folders }
}

export function fileDropZone(options: DropZoneOptions) {
  const active = ref(false)
  let depth = 0
  let lastSeen = 0
  let poll: ReturnType<typeof setInterval> | null = null

  function reset() {
    depth = 0
    active.value = false
    if (poll !== null) clearInterval(poll)
    poll = null
  }

  function dragenter(event: DragEvent) {
    if (!carriesFiles(event)) return
    event.preventDefault()
    depth++
    lastSeen = Date.now()
    if (!options.enabled()) return
    active.value = true
    if (poll === null)
      poll = setInterval(() => {
        if (Date.now() - lastSeen > STALE_MS) reset()
      }, POLL_MS)
  }

  function dragover(event: DragEvent) {
    if (!carriesFiles(event)) return
    lastSeen = Date.now()
    event.preventDefault()
    if (event.dataTransfer) event.dataTransfer.dropEffect = options.enabled() ? 'copy' : 'none'
  }

  function dragleave(event: DragEvent) {
    if (!carriesFiles(event)) return
    if (!event.relatedTarget) return reset()
    depth = Math.max(0, depth - 1)
    if (depth === 0) reset()
  }

  function drop(event: DragEvent) {
    if (!carriesFiles(event)) return
    event.preventDefault()
    reset()
    if (!options.enabled()) return
    const items = splitDropped(event.dataTransfer)
    if (items.files.length === 0 && items.folders === 0) return
    options.onDrop(items)
  }

  onBeforeUnmount(reset)
  return { active: readonly(active), handlers: { dragenter, dragover, dragleave, drop } }
}
