// Messages deleted on this device. A deletion wins over anything that arrives later: the echo of a
// text deleted while it was on its way, a live frame, or a page fetched before the delete went
// through. The oldest are forgotten first, so a long session keeps the set small.
export const TOMBSTONES_KEPT = 500

export class Tombstones {
  private readonly ids = new Set<string>()
  constructor(private readonly limit = TOMBSTONES_KEPT) {}

  add(id: string): void {
    if (!id || this.ids.has(id)) return
    if (this.ids.size >= this.limit) this.ids.delete(this.ids.values().next().value as string)
    this.ids.add(id)
  }

  has(id: unknown): boolean {
    return typeof id === 'string' && id !== '' && this.ids.has(id)
  }

  clear(): void {
    this.ids.clear()
  }
}
