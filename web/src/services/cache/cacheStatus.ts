// Whether the cache may be used and which team new rows are filed under. The lifecycle sets it; the
// writers and the chat store read it, so none of them has to import the lifecycle.
import { cacheEnvironment } from './cacheEnvironment'

export const cacheStatus = {
  user: null as string | null,
  disabled: false,
  team: null as string | null,
}

export const onPlainWeb = () => cacheEnvironment().platform === 'web'

export function isCacheEnabled(): boolean {
  return !onPlainWeb() && !cacheStatus.disabled && cacheStatus.user !== null
}

export function isCacheDisabled(): boolean {
  return cacheStatus.disabled
}

export function setCacheTeam(teamId: string | null | undefined): void {
  cacheStatus.team = teamId ? teamId : null
}

export function currentCacheTeam(): string | null {
  return cacheStatus.team
}
