// Test-only: what the screens' wiring tests share. A child stands in by its name, keeps what the
// screen passes it and answers what the screen asks of it; `settle` lets loads and renders finish.
import { defineComponent, h, nextTick } from 'vue'
import { flushPromises, type VueWrapper } from '@vue/test-utils'

export function childStub(name: string, exposed: Record<string, unknown> = {}) {
  return defineComponent({
    name,
    inheritAttrs: false,
    props: ['modelValue', 'channelId', 'hidden', 'preview', 'composer', 'pinned', 'message', 'msg', 'messages', 'item', 'selected'],
    setup(_, { expose, slots }) {
      expose(exposed)
      return () => h('div', { 'data-stub': name }, [slots.banner?.(), slots.default?.()])
    },
  })
}

/** A layout that draws every one of its named parts, as the screens' frame does. */
export function frameStub(name: string, parts: string[]) {
  return defineComponent({
    name,
    inheritAttrs: false,
    setup(_, { slots }) {
      return () => h('div', { 'data-stub': name }, parts.map((part) => slots[part]?.()))
    },
  })
}

/** A list that draws its slot once per item, handing the item (and a menu opener) as its rows do. */
export function listStub(name: string, itemsProp: string, slotProps: (item: unknown) => Record<string, unknown>) {
  return defineComponent({
    name,
    inheritAttrs: false,
    props: [itemsProp, 'scroller'],
    setup(props, { slots }) {
      return () => h('div', { 'data-stub': name }, ((props as Record<string, unknown[]>)[itemsProp] ?? []).map((item) => slots.default?.(slotProps(item))))
    },
  })
}

export function childStubs(names: string[], exposed: Record<string, Record<string, unknown>> = {}) {
  return Object.fromEntries(names.map((name) => [name, childStub(name, exposed[name])]))
}

export async function settle(): Promise<void> {
  for (let i = 0; i < 5; i++) {
    await flushPromises()
    await nextTick()
  }
}

/** Fires `event` from the child named `name` and lets the screen answer it. */
export async function fireFrom(w: VueWrapper, name: string, event: string, ...args: unknown[]): Promise<void> {
  w.findComponent({ name }).vm.$emit(event, ...args)
  await settle()
}
