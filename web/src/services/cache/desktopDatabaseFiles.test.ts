import { describe, expect, it, vi } from 'vitest'

const calls: Array<[string, Record<string, unknown> | undefined]> = []
vi.mock('@/services/platform/bridge', () => ({
  invoke: async (cmd: string, args?: Record<string, unknown>) => {
    calls.push([cmd, args])
    if (cmd === 'plugin:path|resolve_directory') return `/home/u/.config/app/${String(args?.path)}`
    if (cmd === 'plugin:fs|remove') throw 'remove: No such file or directory'
    return null
  },
}))

describe('desktop database files', () => {
  it('moves the file aside in the configuration directory and drops its journals', async () => {
    vi.spyOn(Date, 'now').mockReturnValue(42)
    const { desktopDatabaseFiles } = await import('./desktopDatabaseFiles')
    await desktopDatabaseFiles.moveAside('halvoren_cache.db')
    expect(calls).toEqual([
      ['plugin:path|resolve_directory', { directory: 'AppConfig', path: 'halvoren_cache.db' }],
      ['plugin:fs|rename', { oldPath: '/home/u/.config/app/halvoren_cache.db', newPath: '/home/u/.config/app/halvoren_cache.db.unreadable-42' }],
      ['plugin:fs|remove', { path: '/home/u/.config/app/halvoren_cache.db-wal' }],
      ['plugin:fs|remove', { path: '/home/u/.config/app/halvoren_cache.db-shm' }],
    ])
  })
})
