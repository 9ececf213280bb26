// Moving an unreadable cache file aside on the desktop, through the framework's path and file commands.
import { invokeCommand } from '@/services/platform/desktopBridge'
import type { DatabaseFiles } from './desktopDriver'

/** The framework's number for the application's configuration directory, where the SQL bridge keeps databases. */
const APP_CONFIG_DIRECTORY = 13

export const desktopDatabaseFiles: DatabaseFiles = {
  async moveAside(fileName) {
    const directory = await invokeCommand<string>('plugin:path|resolve_directory', { directory: APP_CONFIG_DIRECTORY })
    const path = await invokeCommand<string>('plugin:path|join', { paths: [directory, fileName] })
    await invokeCommand('plugin:fs|rename', { oldPath: path, newPath: `${path}.unreadable-${Date.now()}` })
    // The journal files belong to the old file; left behind they would be replayed into the new one.
    for (const suffix of ['-wal', '-shm']) {
      await invokeCommand('plugin:fs|remove', { path: path + suffix }).catch(() => undefined)
    }
  },
}
