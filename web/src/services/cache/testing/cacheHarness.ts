// Test-only: a fresh copy of the cache modules over a real SQLite file in a temporary directory.
import { mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { vi } from 'vitest'
import { SqliteTestBridge } from './sqliteTestBridge'
import type { CachedMessage } from '../messageRows'

export const TEST_API_BASE = 'https://api.halvoren.test'

export async function freshCache(directory = mkdtempSync(join(tmpdir(), 'halvoren-cache-'))) {
  vi.resetModules()
  const bridge = new SqliteTestBridge(directory)
  const environment = await import('../cacheEnvironment')
  const { createDesktopDriver } = await import('../desktopDriver')
  environment.configureCache({
    platform: 'desktop',
    apiBase: TEST_API_BASE,
    driverLoaders: { desktop: async () => createDesktopDriver(bridge.invoke, bridge.files) },
  })
  return {
    bridge,
    directory,
    cache: await import('../messageCache'),
    files: await import('../channelFilesCache'),
    boards: await import('../boardCache'),
    queue: await import('../cacheQueue'),
    environment,
    /** Closes both the cache and the bridge; keeps the directory unless asked. */
    async dispose(removeDirectory = true) {
      const { closeCache } = await import('../messageCache')
      bridge.clearFailures()
      bridge.releaseAll()
      await closeCache()
      bridge.closeAll()
      if (removeDirectory) rmSync(directory, { recursive: true, force: true })
    },
  }
}

export type CacheHarness = Awaited<ReturnType<typeof freshCache>>

export function message(seq: number, overrides: Partial<CachedMessage> = {}): CachedMessage {
  return {
    id: `m-${seq}`,
    channel_id: 'c1',
    seq,
    sender_id: 'u1',
    sender_name: 'Ana',
    content: `message ${seq}`,
    created_at: `2026-01-01T00:00:${String(seq % 60).padStart(2, '0')}Z`,
    status: 'sent',
    ...overrides,
  }
}
