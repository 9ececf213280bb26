import { afterEach, describe, expect, it } from 'vitest'
import { defineComponent, h, KeepAlive, nextTick, ref } from 'vue'
import { enableAutoUnmount, mount } from '@vue/test-utils'
import { inboxFreshness } from './inboxFreshness'

enableAutoUnmount(afterEach)

// The inbox kept alive beside another tab, as the desktop shell keeps it.
function shell() {
  const reloads: string[] = []
  const badge = ref(3)
  const arrivals = ref(0)
  const Inbox = defineComponent({
    setup() {
      inboxFreshness({
        reload: () => void reloads.push(`badge ${badge.value} arrivals ${arrivals.value}`),
        rising: [() => badge.value, () => arrivals.value],
      })
      return () => h('div', 'inbox')
    },
  })
  const Other = defineComponent({ render: () => h('div', 'home') })
  const tab = ref<'inbox' | 'home'>('inbox')
  const w = mount(defineComponent({ render: () => h(KeepAlive, null, [h(tab.value === 'inbox' ? Inbox : Other, { key: tab.value })]) }))
  return { w, reloads, counts: { badge, arrivals }, tab }
}

describe('inboxFreshness', () => {
  it('the first show loads by itself; every return reloads', async () => {
    const s = shell()
    await nextTick()
    expect(s.reloads).toEqual([])
    s.tab.value = 'home'
    await nextTick()
    s.tab.value = 'inbox'
    await nextTick()
    expect(s.reloads).toEqual(['badge 3 arrivals 0'])
  })

  it.each([
    ['a new counted item while shown reloads', 'inbox', 'badge', 4, ['badge 4 arrivals 0']],
    ['an item read while shown does not', 'inbox', 'badge', 2, []],
    ['a new counted item while away waits for the return', 'home', 'badge', 4, []],
    ['a reaction or thread reply while shown reloads', 'inbox', 'arrivals', 1, ['badge 3 arrivals 1']],
    ['a reaction or thread reply while away waits for the return', 'home', 'arrivals', 1, []],
  ] as const)('%s', async (_n, where, count, next, want) => {
    const s = shell()
    await nextTick()
    s.tab.value = where
    await nextTick()
    s.counts[count].value = next
    await nextTick()
    expect(s.reloads).toEqual(want)
  })
})
