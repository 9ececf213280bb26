// What the app does each time its window comes back to the foreground: reopen a local cache that
// was turned off, keep the download cache within its bounds, and catch up with the service.
export interface ForegroundChores {
  cacheDisabled(): boolean
  reopenCache(): Promise<unknown>
  maintainDownloads(): Promise<unknown>
  refresh(awayMs: number): Promise<unknown>
}

export function foregroundHandler(chores: ForegroundChores) {
  return ({ awayMs }: { awayMs: number }): void => {
    if (chores.cacheDisabled()) void chores.reopenCache()
    // At most one sweep per half hour, however often the window comes back.
    void chores.maintainDownloads()
    void chores.refresh(awayMs)
  }
}
