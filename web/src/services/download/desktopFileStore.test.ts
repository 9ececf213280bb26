import { describe, expect, it, vi } from 'vitest'
import { createDesktopFileStore, type ProgressChannel } from './desktopFileStore'
import type { DownloadProgressReport } from './fileStore'

type Call = { cmd: string; args: unknown; side?: Record<string, unknown> }

function fakeBridge(answers: Record<string, (args: Record<string, unknown>) => unknown> = {}) {
  const calls: Call[] = []
  const channels: Array<ProgressChannel & { closed: boolean }> = []
  const bridge = {
    invoke: (async (cmd: string, args?: unknown, options?: { args?: Record<string, unknown> }) => {
      calls.push({ cmd, args, side: options?.args })
      if (cmd === 'plugin:path|resolve_directory') return (args as { directory: string }).directory === 'Download' ? '/home/u/Downloads/' : '/home/u/.local/share/app/'
      const answer = answers[cmd]
      return answer ? answer(args as Record<string, unknown>) : null
    }) as never,
    channel: () => {
      const channel = { onmessage: (_: unknown) => undefined, closed: false, close() { channel.closed = true } }
      channels.push(channel)
      return channel
    },
    fileSrc: (path: string) => `asset://localhost/${encodeURIComponent(path)}`,
  }
  return { bridge, calls, channels }
}

describe('the desktop file store', () => {
  it('works under the local data directory and lists only files', async () => {
    const { bridge, calls } = fakeBridge({
      'plugin:fs|read_dir': () => [{ name: 'a.png', isFile: true }, { name: 'sub', isFile: false }],
      'plugin:fs|stat': () => ({ size: 42 }),
    })
    const store = createDesktopFileStore(bridge)
    expect(await store.readdir('halvoren/downloads')).toEqual(['a.png'])
    expect(await store.stat('halvoren/downloads/a.png')).toEqual({ size: 42, uri: '/home/u/.local/share/app/halvoren/downloads/a.png' })
    expect(await store.dirUri('halvoren/downloads')).toBe('/home/u/.local/share/app/halvoren/downloads')
    await store.writeBytes('halvoren/downloads/b.bin', new Uint8Array([1, 2]))
    const write = calls.find((c) => c.cmd === 'plugin:fs|write_file')!
    expect(write.args).toEqual(new Uint8Array([1, 2]))
    expect(write.side).toEqual({ path: '/home/u/.local/share/app/halvoren/downloads/b.bin' })
    expect(calls.filter((c) => c.cmd === 'plugin:path|resolve_directory')).toHaveLength(1)
  })

  it('removes many files in calls of at most 4096 paths and answers the ones left in place', async () => {
    const base = '/home/u/.local/share/app/halvoren/downloads'
    const { bridge, calls } = fakeBridge({
      'plugin:fs|remove_files': (args) => {
        const paths = args.paths as string[]
        return { removed: paths.length - 1, missing: 0, failed: [{ path: paths[0], error: 'forbidden path' }] }
      },
    })
    const store = createDesktopFileStore(bridge)
    const paths = Array.from({ length: 5000 }, (_, i) => `halvoren/downloads/f${i}`)
    expect(await store.removeFiles(paths)).toEqual(['halvoren/downloads/f0', 'halvoren/downloads/f4096'])
    const sent = calls.filter((c) => c.cmd === 'plugin:fs|remove_files').map((c) => (c.args as { paths: string[] }).paths)
    expect(sent.map((part) => part.length)).toEqual([4096, 904])
    expect(sent[1][0]).toBe(`${base}/f4096`)
    expect(await store.removeFiles([])).toEqual([])
    expect(calls.filter((c) => c.cmd === 'plugin:fs|remove_files')).toHaveLength(2)
  })

  it('downloads with no headers, passes progress on at most every 100 ms and the last report at the end', async () => {
    const { bridge, calls, channels } = fakeBridge({
      'plugin:upload|download': () => {
        for (let i = 1; i <= 5; i++) channels[0].onmessage({ progress: i * 10, total: 50 })
        return null
      },
    })
    const store = createDesktopFileStore(bridge)
    const reports: DownloadProgressReport[] = []
    store.onProgress((r) => reports.push(r))
    await store.download('https://s3.x/o?X-Amz-Signature=s', 'halvoren/downloads/o.bin')
    const call = calls.find((c) => c.cmd === 'plugin:upload|download')!.args as Record<string, unknown>
    expect(call).toMatchObject({ url: 'https://s3.x/o?X-Amz-Signature=s', filePath: '/home/u/.local/share/app/halvoren/downloads/o.bin', headers: {} })
    expect(Number.isInteger(call.id) && (call.id as number) >= 0 && (call.id as number) < 2 ** 32).toBe(true)
    expect(reports.map((r) => r.bytes)).toEqual([10, 50])
    expect(reports.at(-1)).toEqual({ url: 'https://s3.x/o?X-Amz-Signature=s', bytes: 50, contentLength: 50 })
    expect(channels[0].closed).toBe(true)
  })

  it('a cancel stops the running download by the id it was started under; once it ended there is nothing to stop', async () => {
    let finish!: () => void
    const { bridge, calls } = fakeBridge({ 'plugin:upload|download': () => new Promise<null>((done) => (finish = () => done(null))) })
    const store = createDesktopFileStore(bridge)
    const path = 'halvoren/downloads/big.bin'
    const running = store.download('https://s3.x/big', path)
    await vi.waitFor(() => expect(calls.some((c) => c.cmd === 'plugin:upload|download')).toBe(true))
    await store.cancelDownload(path)
    const started = calls.find((c) => c.cmd === 'plugin:upload|download')!.args as { id: number }
    expect(calls.filter((c) => c.cmd === 'plugin:upload|cancel_download').map((c) => c.args)).toEqual([{ id: started.id }])
    finish()
    await running
    await store.cancelDownload(path)
    expect(calls.filter((c) => c.cmd === 'plugin:upload|cancel_download')).toHaveLength(1)
  })

  it('saves through the dialog into the chosen place, and a closed dialog is a cancel', async () => {
    let chosen: string | null = '/home/u/Downloads/plan (1).pdf'
    const { bridge, calls } = fakeBridge({ 'plugin:dialog|save': () => chosen })
    const store = createDesktopFileStore(bridge)
    const request = { path: 'halvoren/downloads/x.pdf', name: 'plan.pdf', mimeType: 'application/pdf', title: 'Save' }
    expect(await store.saveToUser(request)).toEqual({ status: 'saved', location: 'plan (1).pdf' })
    expect(calls.find((c) => c.cmd === 'plugin:dialog|save')!.args).toEqual({
      title: 'Save', defaultPath: '/home/u/Downloads/plan.pdf', filters: [{ name: 'PDF', extensions: ['pdf'] }],
    })
    expect(calls.find((c) => c.cmd === 'plugin:fs|copy_file')!.args).toEqual({
      fromPath: '/home/u/.local/share/app/halvoren/downloads/x.pdf', toPath: '/home/u/Downloads/plan (1).pdf',
    })
    chosen = null
    expect(await store.saveToUser(request)).toEqual({ status: 'cancelled' })
    await expect(store.saveToUser({ name: 'x', mimeType: '', title: 'Save' })).rejects.toThrow('saveToUser needs a path or bytes')
  })
})
