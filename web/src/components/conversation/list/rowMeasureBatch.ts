// Rows not yet measured are measured together once a render has put them all in the page. Measured
// one by one as Vue hands over each row, every measurement moved the virtualiser, and the next row's
// height then cost the engine a fresh layout of the page: a layout per new row on every open.
export interface RowMeasureBatch {
  /** A row's ref: a new row waits for the batch; a measured row, or null (a row that left), goes on at once. */
  measure(el: unknown): void
  /**
   * The height of a row of the batch being handed over. The first asked reads every row's height
   * (one layout for all); a virtualiser that measures nothing while it scrolls reads none.
   */
  heightOf(el: Element): number | undefined
}

export function rowMeasureBatch(measureNow: (el: HTMLElement | null) => void, isMeasured: (el: HTMLElement) => boolean): RowMeasureBatch {
  const pending: HTMLElement[] = []
  let batch: HTMLElement[] = []
  let heights: Map<Element, number> | null = null

  function flush() {
    batch = pending.splice(0).filter((row) => row.isConnected)
    try {
      for (const row of batch) measureNow(row)
    } finally {
      batch = []
      heights = null
    }
  }

  return {
    measure(el) {
      const row = el instanceof HTMLElement ? el : null
      if (!row || isMeasured(row)) return measureNow(row)
      if (pending.push(row) === 1) queueMicrotask(flush)
    },
    heightOf(el) {
      if (!heights && batch.includes(el as HTMLElement)) heights = new Map(batch.map((row) => [row, row.offsetHeight]))
      return heights?.get(el)
    },
  }
}
