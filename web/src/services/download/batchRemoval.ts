// Removing many cached files at once: one store call for the lot instead of one per file.
import { fileNameOf } from './cacheNaming'
import { listed, store } from './downloadCore'

/** Removes the files and drops them from the directory listing; answers the paths left in place. */
export async function deleteFiles(paths: string[]): Promise<string[]> {
  if (paths.length === 0) return []
  let failed: string[]
  try {
    failed = await (await store()).removeFiles(paths)
  } catch (error) {
    console.warn('[downloads] failed to delete files', paths.length, error)
    return paths
  }
  const kept = new Set(failed)
  for (const path of paths) {
    const name = fileNameOf(path)
    if (name && !kept.has(path)) await listed(name, false)
  }
  return failed
}
