// The end-of-list sentinel asks for a page when the end comes near, and only on a fresh reading.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { effectScope, nextTick, ref } from 'vue'
import { loadMoreSentinel } from './loadMoreSentinel'

// A stand-in observer: the test says what the next reading of each observed element is.
class FakeObserver {
  static all: FakeObserver[] = []
  targets = new Set<Element>()
  constructor(private readonly report: (entries: { isIntersecting: boolean }[]) => void) {
    FakeObserver.all.push(this)
  }
  observe(target: Element) {
    this.targets.add(target)
  }
  unobserve(target: Element) {
    this.targets.delete(target)
  }
  disconnect() {
    this.targets.clear()
  }
  /** The browser's next rendering update, with the sentinel in reach or not. */
  read(inReach: boolean) {
    if (this.targets.size) this.report([{ isIntersecting: inReach }])
  }
}

beforeEach(() => {
  FakeObserver.all = []
  vi.stubGlobal('IntersectionObserver', FakeObserver)
})
afterEach(() => vi.unstubAllGlobals())

function setup() {
  const loading = ref(false)
  const cursor = ref('p1')
  const asked: string[] = []
  const scope = effectScope()
  scope.run(() =>
    loadMoreSentinel({
      scroller: () => document.body,
      sentinel: ref(document.createElement('div')),
      hasMore: () => true,
      loading: () => loading.value,
      cursor: () => cursor.value,
      onLoadMore: () => {
        asked.push(cursor.value)
        loading.value = true
      },
    }),
  )
  // A page lands: the cursor moves on and loading ends.
  const land = async (next: string) => {
    cursor.value = next
    loading.value = false
    await nextTick()
  }
  return { asked, land, observer: () => FakeObserver.all.at(-1)!, stop: () => scope.stop() }
}

describe('loadMoreSentinel', () => {
  it.each([
    { name: 'the page pushed the end out of reach: no further page', inReachAfter: false, asked: ['p1'] },
    { name: 'the end is still in reach after the page: the next one', inReachAfter: true, asked: ['p1', 'p2'] },
  ])('$name', async ({ inReachAfter, asked }) => {
    const s = setup()
    await nextTick()
    s.observer().read(true)
    await nextTick()
    expect(s.asked).toEqual(['p1'])
    await s.land('p2')
    // Nothing is asked on the reading taken before the page landed.
    expect(s.asked).toEqual(['p1'])
    s.observer().read(inReachAfter)
    expect(s.asked).toEqual(asked)
    s.stop()
  })
})
