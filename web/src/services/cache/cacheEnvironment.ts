// What the cache needs to know about the program it runs in.
import { API_BASE } from '@/services/api/apiBase'
import { invoke } from '@/services/platform/bridge'
import { platformKind } from '@/services/platform/platformDetect'
import type { DriverLoaders, PlatformKind } from './sqliteDriver'

export interface CacheEnvironment {
  platform: PlatformKind
  /** The service's API origin: cached data belongs to one user of one service. */
  apiBase: string
  driverLoaders: DriverLoaders
}

const defaultLoaders: DriverLoaders = {
  // Loaded on demand so the plain web build never pulls the desktop driver in.
  desktop: async () => {
    const [{ createDesktopDriver }, { desktopDatabaseFiles }] = await Promise.all([
      import('./desktopDriver'),
      import('./desktopDatabaseFiles'),
    ])
    return createDesktopDriver(invoke, desktopDatabaseFiles)
  },
}

let settings: Partial<CacheEnvironment> = {}

/** Tests set the platform, the service and the drivers; the program runs on the defaults. */
export function configureCache(next: Partial<CacheEnvironment>): void {
  settings = { ...settings, ...next }
}

export function cacheEnvironment(): CacheEnvironment {
  return {
    platform: settings.platform ?? platformKind(),
    apiBase: settings.apiBase ?? API_BASE,
    driverLoaders: settings.driverLoaders ?? defaultLoaders,
  }
}
