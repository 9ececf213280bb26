// What the cache needs to know about the program it runs in; set once at start-up.
import type { DriverLoaders, PlatformKind } from './sqliteDriver'

export interface CacheEnvironment {
  platform: PlatformKind
  /** The service's API origin: cached data belongs to one user of one service. */
  apiBase: string
  driverLoaders: DriverLoaders
}

let environment: CacheEnvironment = { platform: 'web', apiBase: '', driverLoaders: {} }

export function configureCache(next: Partial<CacheEnvironment>): void {
  environment = { ...environment, ...next }
}

export function cacheEnvironment(): CacheEnvironment {
  return environment
}
