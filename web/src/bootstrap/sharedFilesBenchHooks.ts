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
  rowsAtEnd: number
}

declare global {
  interface Window {
    halvorenTestSharedFiles?: { run(options: { total: number; runs: number; plainRows: number }): Promise<SharedFilesFigures> }
  }
}

if (import.meta.env.MODE === 'test') {
  const painted = () => new Promise<void>((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve())))
  const waitFor = async (ok: () => boolean) => {
    while (!ok()) await new Promise((r) => setTimeout(r, 0))
  }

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
      const [{ createApp, h, nextTick, ref }, { createAppI18n }, cache, files, { default: SharedContentSection }] = await Promise.all([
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
      host.style.cssText = 'position:fixed;inset:0;overflow:auto;z-index:9999;background:var(--color-background)'
      document.body.append(host)
      const rows = () => host.querySelectorAll('[data-testid="file-row"]').length
      const i18n = createAppI18n()

      // The service side: pages of the in-memory channel, or held back until released.
      let held: (() => void) | null = null
      const page = (before?: number) => {
        const from = before === undefined ? 0 : all.findIndex((f) => f.seq < before)
        const items = from < 0 ? [] : all.slice(from, from + 30)
        return { items, hasMore: from >= 0 && from + 30 < all.length }
      }
      const source = (holdFirst: boolean) => ({
        ...appSharedContentSource,
        storeFiles: async () => undefined,
        links: async () => ({ items: [], hasMore: false }),
        files: (_team: string, _channel: string, before?: number) =>
          holdFirst && before === undefined ? new Promise<ReturnType<typeof page>>((resolve) => (held = () => resolve(page()))) : Promise.resolve(page(before)),
      })

      const cachedFirstPage: number[] = []
      const plainList: number[] = []
      type Section = { paging: { tab: { value: string }; loadMore(): Promise<void>; hasMore: { value: boolean } } }
      let section: Section | null = null
      for (let run = 0; run < runs; run++) {
        const last = run === runs - 1
        const sectionRef = ref<Section | null>(null)
        const started = performance.now()
        const app = createApp({ render: () => h(SharedContentSection, { ref: sectionRef, teamId: 'bench-team', channelId: channel, scrollEl: host, source: source(true) }) })
        app.use(i18n).mount(host)
        sectionRef.value!.paging.tab.value = 'files'
        await waitFor(() => rows() >= 30)
        await painted()
        cachedFirstPage.push(performance.now() - started)
        if (last) {
          section = sectionRef.value
          break
        }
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

      // Paging: the service's first page, then every page to the end, each timed to its paint.
      const pages: number[] = []
      let started = performance.now()
      held!()
      await waitFor(() => section!.paging.hasMore.value)
      await painted()
      pages.push(performance.now() - started)
      // Each page is timed from the ask to the paint after Vue's update, without polling the rows.
      while (section!.paging.hasMore.value) {
        started = performance.now()
        await section!.paging.loadMore()
        await nextTick()
        await painted()
        pages.push(performance.now() - started)
      }
      const rowsAtEnd = rows()
      host.remove()
      return { cachedFirstPage, plainList, plainRows, pages, rowsAtEnd }
    },
  }
}
