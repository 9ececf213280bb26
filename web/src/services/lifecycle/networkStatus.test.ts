import { beforeEach, describe, expect, it, vi } from 'vitest'

type NetworkModule = typeof import('./networkStatus')
let network: NetworkModule

beforeEach(async () => {
  vi.resetModules()
  network = await import('./networkStatus')
})

describe('network status', () => {
  it.each([
    { start: true, events: ['offline'], online: false, type: 'none', heard: [false] },
    { start: true, events: ['offline', 'online'], online: true, type: 'wifi', heard: [false, true] },
    { start: true, events: ['online'], online: true, type: 'wifi', heard: [] },
    { start: false, events: ['offline'], online: true, type: 'wifi', heard: [] },
  ])('started $start, events $events: online $online', ({ start, events, online, type, heard }) => {
    const seen: boolean[] = []
    network.onNetworkChange((flag) => seen.push(flag))
    if (start) network.startNetworkStatus()
    for (const name of events) window.dispatchEvent(new Event(name))
    expect([network.isNetworkOnline(), network.connectionType(), seen]).toEqual([online, type, heard])
  })
})
