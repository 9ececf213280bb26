import { afterEach, describe, expect, it } from 'vitest'
import { defineComponent, h, KeepAlive, nextTick, ref } from 'vue'
import { enableAutoUnmount, mount } from '@vue/test-utils'
import { inboxFreshness } from './inboxFreshness'

enableAutoUnmount(afterEach)

// The inbox kept alive beside another tab, as the desktop shell keeps it.
function shell() {
  const reloads: string[] = []
  const badge = ref(3)
  const Inbox = defineComponent({
    setup() {
      inboxFreshness({ reload: () => void reloads.push(`badge ${badge.value}`), badge: () => badge.value })
      return () => h('div', 'inbox')
    },
  })
  const Other = defineComponent({ render: () => h('div', 'home') })
  const tab = ref<'inbox' | 'home'>('inbox')
  const w = mount(defineComponent({ render: () => h(KeepAlive, null, [h(tab.value === 'inbox' ? Inbox : Other, { key: tab.value })]) }))
  return { w, reloads, badge, tab }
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
    expect(s.reloads).toEqual(['badge 3'])
  })

  it.each([
    ['a new item while shown reloads', 'inbox', 4, ['badge 4']],
    ['an item read while shown does not', 'inbox', 2, []],
    ['a new item while away waits for the return', 'home', 4, []],
  ] as const)('%s', async (_n, where, next, want) => {
    const s = shell()
    await nextTick()
    s.tab.value = where
    await nextTick()
    s.badge.value = next
    await nextTick()
    expect(s.reloads).toEqual(want)
  })
})
