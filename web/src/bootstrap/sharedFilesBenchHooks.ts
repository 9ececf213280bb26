// Test build only: the shared files benchmark's page side. It times, with the page's clock, the
// shared content section painting its first page from the local cache against a plain list of the
// same rows, and paging through a channel of many files to its end. The production build drops it.
import type { FileEntry } from '@/services/files/fileListing'

export interface SharedFilesFigures {
  /** Milliseconds from mounting to the cached first page painted, one per run. */
  cachedFirstPage: number[]
  /** Milliseconds from mounting a plain list of the same rows to its paint, one per run. */
  plainList: number[]
  plainRows: number
  /** Milliseconds from asking for each page to its rows painted, in order. */
  pages: number[]
  /** Files held by the list at the end (only the rows near the view are drawn). */
  rowsAtEnd: number
  /** File rows in the page at the end. */
  rowsDrawn: number
  /** Milliseconds the cached first page took to read from the local cache, one per run. */
  cacheRead: number[]
  /** Milliseconds from the cache's answer to its rows in the page, one per run. */
  render: number[]
}

declare global {
  interface Window {
    halvorenTestSharedFiles?: { run(options: { total: number; runs: number; plainRows: number }): Promise<SharedFilesFigures> }
  }
}

if (import.meta.env.MODE === 'test') {
  const painted = () => new Promise<void>((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve())))

  function entries(channel: string, total: number): FileEntry[] {
    return Array.from({ length: total }, (_, i) => {
      const seq = total - i
      return {
        id: `${channel}-f${seq}`, message_id: `${channel}-m${seq}`, seq, position: 0,
        file_url: `https://files.invalid/${channel}/${seq}.pdf`, file_name: `Quarterly report ${seq}.pdf`, file_mime_type: 'application/pdf',
        file_size: 120_000 + seq, file_thumbnail_url: null, sender_id: 'u1', sender_name: 'Dara', created_at: new Date(Date.UTC(2026, 0, 1) + seq * 60_000).toISOString(),
      }
    })
  }

  window.halvorenTestSharedFiles = {
    async run({ total, runs, plainRows }) {
      const [{ createApp, h, nextTick, ref, watch }, { createAppI18n }, cache, files, { default: SharedContentSection }] = await Promise.all([
        import('vue'),
        import('@/i18n'),
        import('@/services/cache/messageCache'),
        import('@/services/cache/channelFilesCache'),
        import('@/components/shared/SharedContentSection.vue'),
      ])
      const { cachedItemsOf } = await import('@/services/files/fileListing')
      const { appSharedContentSource } = await import('@/components/shared/sharedContentSource')
      const channel = 'bench-shared-files'
      await cache.openCache('bench-user')
      cache.setCacheTeam('bench-team')
      const all = entries(channel, total)
      // The cache keeps the newest of a channel's files; it is filled as the listing would fill it.
      for (let at = 0; at < Math.min(total, files.FILES_KEPT_PER_CHANNEL); at += 200) {
        await files.putFiles(channel, cachedItemsOf(all.slice(at, at + 200)), 'bench-team')
      }
      const host = document.createElement('div')
      // The section scrolls inside the details card: 560 px wide, min(85% of the window, 44rem) high.
      host.style.cssText = 'position:fixed;top:0;left:0;width:560px;height:min(85vh,44rem);overflow:auto;z-index:9999;background:var(--color-background)'
      document.body.append(host)
      const rows = () => host.querySelectorAll('[data-testid="file-row"]').length
      // Resolves in the task that puts the rows into the page, not at a later poll.
      const rowsIn = () =>
        new Promise<void>((resolve) => {
          if (rows() > 0) return resolve()
          const seen = new MutationObserver(() => {
            if (rows() === 0) return
            seen.disconnect()
            resolve()
          })
          seen.observe(host, { childList: true, subtree: true })
        })
      const i18n = createAppI18n()

      // The service side: pages of the in-memory channel, or held back until released.
      let held: (() => void) | null = null
      const page = (before?: number) => {
        const from = before === undefined ? 0 : all.findIndex((f) => f.seq < before)
        const items = from < 0 ? [] : all.slice(from, from + 30)
        return { items, hasMore: from >= 0 && from + 30 < all.length }
      }
      let cacheAnswered = 0
      const cacheRead: number[] = []
      const render: number[] = []
      const source = (options: { holdFirst: boolean; cached: boolean }) => ({
        ...appSharedContentSource,
        cachedFiles: async (c: string) => {
          if (!options.cached) return { items: [], hasMore: false }
          const asked = performance.now()
          const answer = await appSharedContentSource.cachedFiles(c)
          cacheAnswered = performance.now()
          cacheRead.push(cacheAnswered - asked)
          return answer
        },
        storeFiles: async () => undefined,
        links: async () => ({ items: [], hasMore: false }),
        files: (_team: string, _channel: string, before?: number) =>
          options.holdFirst && before === undefined ? new Promise<ReturnType<typeof page>>((resolve) => (held = () => resolve(page()))) : Promise.resolve(page(before)),
      })
      type Section = { paging: { tab: { value: string }; hasMore: { value: boolean }; documents: { value: unknown[] } } }
      const mountSection = (options: { holdFirst: boolean; cached: boolean }) => {
        const sectionRef = ref<Section | null>(null)
        const app = createApp({ render: () => h(SharedContentSection, { ref: sectionRef, teamId: 'bench-team', channelId: channel, scrollEl: host, source: source(options) }) })
        app.use(i18n).mount(host)
        sectionRef.value!.paging.tab.value = 'files'
        return { app, section: sectionRef.value! }
      }

      const cachedFirstPage: number[] = []
      const plainList: number[] = []
      for (let run = 0; run < runs; run++) {
        const started = performance.now()
        const { app } = mountSection({ holdFirst: true, cached: true })
        await rowsIn()
        render.push(performance.now() - cacheAnswered)
        await painted()
        cachedFirstPage.push(performance.now() - started)
        app.unmount()

        // The floor: the same rows as plain rows of a list, with nothing behind them.
        const plainStarted = performance.now()
        const plain = createApp({
          render: () =>
            h('div', all.slice(0, plainRows).map((f) =>
              h('div', { key: f.id, class: 'flex flex-col px-4 py-2' }, [h('span', { class: 'truncate text-sm' }, f.file_name), h('span', { class: 'truncate text-xs' }, `${f.file_size} · ${f.sender_name}`)]),
            )),
        })
        plain.use(i18n).mount(host)
        await painted()
        plainList.push(performance.now() - plainStarted)
        plain.unmount()
      }

      // Paging: a section with nothing cached gets the service's first page, then, each time the
      // reader has scrolled to the end, the next page; each is timed from the ask to its paint.
      const { app, section } = mountSection({ holdFirst: true, cached: false })
      await painted()
      const pages: number[] = []
      let rowsDrawn = 0
      let started = performance.now()
      held!()
      await rowsIn()
      await painted()
      pages.push(performance.now() - started)
      // The list's own end-of-list sentinel asks, as it does for a reader.
      const listed = () => section.paging.documents.value.length
      const grown = (from: number) =>
        new Promise<void>((resolve) => {
          const stop = watch(listed, (now) => {
            if (now <= from) return
            stop()
            resolve()
          })
        })
      while (section.paging.hasMore.value) {
        const before = listed()
        const next = grown(before)
        started = performance.now()
        host.scrollTop = host.scrollHeight
        await next
        await nextTick()
        await painted()
        pages.push(performance.now() - started)
      }
      const rowsAtEnd = listed()
      rowsDrawn = rows()
      app.unmount()
      host.remove()
      return { cachedFirstPage, plainList, plainRows, pages, rowsAtEnd, rowsDrawn, cacheRead, render }
    },
  }
}
