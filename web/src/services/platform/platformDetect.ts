import { isDesktop as bridgeIsDesktop } from './bridge'

export type PlatformKind = 'desktop' | 'native' | 'web'

let desktopAnswer: boolean | null = null

/** True inside the desktop program; asked once, kept for the run. */
export function isDesktop(): boolean {
  if (desktopAnswer === null) desktopAnswer = bridgeIsDesktop()
  return desktopAnswer
}

/** The mobile shell is never loaded by this build. */
export function isMobileShell(): boolean {
  return false
}

export function platformKind(): PlatformKind {
  if (isDesktop()) return 'desktop'
  return isMobileShell() ? 'native' : 'web'
}

/** Local caches (SQLite, file cache) are allowed only outside the plain web build. */
export function isNotWeb(): boolean {
  return isDesktop() || isMobileShell()
}
