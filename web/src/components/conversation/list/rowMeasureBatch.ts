// Rows not yet measured are measured together once a render has put them all in the page. Measured
// one by one as Vue hands over each row, every measurement moved the virtualiser, and the next row's
// height then cost the engine a fresh layout of the page: a layout per new row on every open.
export interface RowMeasureBatch {
  /** A row's ref: a new row waits for the batch; a measured row, or null (a row that left), goes on at once. */
  measure(el: unknown): void
  /** The height read for this row with its batch, handed out once. */
  takeHeight(el: Element): number | undefined
}

export function rowMeasureBatch(measureNow: (el: HTMLElement | null) => void, isMeasured: (el: HTMLElement) => boolean): RowMeasureBatch {
  const pending: HTMLElement[] = []
  const heights = new WeakMap<Element, number>()

  function flush() {
    const rows = pending.splice(0).filter((row) => row.isConnected)
    // Every height is read before any is handed over: one layout for the batch.
    for (const row of rows) heights.set(row, row.offsetHeight)
    for (const row of rows) measureNow(row)
  }

  return {
    measure(el) {
      if (!(el instanceof HTMLElement) || isMeasured(el)) return measureNow(el instanceof HTMLElement ? el : null)
      if (pending.push(el) === 1) queueMicrotask(flush)
    },
    takeHeight(el) {
      const height = heights.get(el)
      heights.delete(el)
      return height
    },
  }
}
