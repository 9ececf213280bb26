// Moving an unreadable cache file aside on the desktop, through the framework's path and file commands.
import { invoke } from '@/services/platform/bridge'
import type { DatabaseFiles } from './desktopDriver'

export const desktopDatabaseFiles: DatabaseFiles = {
  async moveAside(fileName) {
    // The SQL bridge keeps its databases in the application's configuration directory.
    const path = await invoke<string>('plugin:path|resolve_directory', { directory: 'AppConfig', path: fileName })
    await invoke('plugin:fs|rename', { oldPath: path, newPath: `${path}.unreadable-${Date.now()}` })
    // The journal files belong to the old file; left behind they would be replayed into the new one.
    for (const suffix of ['-wal', '-shm']) {
      await invoke('plugin:fs|remove', { path: path + suffix }).catch(() => undefined)
    }
  },
}
