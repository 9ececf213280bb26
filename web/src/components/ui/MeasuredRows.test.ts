import { afterEach, describe, expect, it } from 'vitest'
import { defineComponent, h, nextTick, ref } from 'vue'
import { mount } from '@vue/test-utils'
import MeasuredRows from './MeasuredRows.vue'

afterEach(() => {
  document.body.innerHTML = ''
})

function feed(count: number) {
  return Array.from({ length: count }, (_, i) => ({ key: `item-${i}`, text: `Item ${i}` }))
}

async function mounted(entries: ReturnType<typeof feed>) {
  const scroller = ref<HTMLElement | null>(null)
  const Host = defineComponent({
    setup: () => () =>
      h('div', { ref: scroller, style: 'height: 600px; overflow-y: auto' }, [
        h(MeasuredRows, { entries, scroller: scroller.value }, { default: ({ entry }: { entry: { text: string } }) => h('p', { class: 'row' }, entry.text) }),
      ]),
  })
  const wrapper = mount(Host, { attachTo: document.body })
  await nextTick()
  await nextTick()
  return wrapper
}

describe('MeasuredRows', () => {
  it('draws the first screenful of a long feed, in order, not the whole feed', async () => {
    const wrapper = await mounted(feed(1000))
    const rows = wrapper.findAll('.row').map((r) => r.text())
    expect(rows.length).toBeGreaterThan(0)
    expect(rows.length).toBeLessThan(40)
    expect(rows).toEqual(feed(rows.length).map((e) => e.text))
  })

  it('draws every entry of a short feed', async () => {
    const wrapper = await mounted(feed(3))
    expect(wrapper.findAll('.row').map((r) => r.text())).toEqual(['Item 0', 'Item 1', 'Item 2'])
  })
})
