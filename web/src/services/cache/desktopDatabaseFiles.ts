// Moving an unreadable cache file aside on the desktop, through the framework's path and file commands.
import { invokeCommand } from '@/services/platform/desktopBridge'
import type { DatabaseFiles } from './desktopDriver'

export const desktopDatabaseFiles: DatabaseFiles = {
  async moveAside(fileName) {
    // The SQL bridge keeps its databases in the application's configuration directory.
    const path = await invokeCommand<string>('plugin:path|resolve_directory', { directory: 'AppConfig', path: fileName })
    await invokeCommand('plugin:fs|rename', { oldPath: path, newPath: `${path}.unreadable-${Date.now()}` })
    // The journal files belong to the old file; left behind they would be replayed into the new one.
    for (const suffix of ['-wal', '-shm']) {
      await invokeCommand('plugin:fs|remove', { path: path + suffix }).catch(() => undefined)
    }
  },
}
