// Test-only: what the screens' wiring tests share. A child stands in by its name, keeps what the
// screen passes it and answers what the screen asks of it; `settle` lets loads and renders finish.
import { defineComponent, h, KeepAlive, nextTick, type Component, type Ref } from 'vue'
import { getActivePinia } from 'pinia'
import { createMemoryHistory, createRouter, type Router } from 'vue-router'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createAppI18n } from '@/i18n'
import { buildRoutes } from '@/router'
import { useAuthStore } from '@/stores/auth'
import { fakeService, signedInWithTeams } from '@/stores/testing/teamStoreFixture'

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

/** What the screens told the activity signals and the save-to-device service (both mocked). */
export const recorded = { typing: [] as string[], stopped: [] as string[], saved: [] as string[] }

/** The activity signals module as a screen test mocks it: typing and its stop are recorded. */
export async function recordingSignals(original: object) {
  return {
    ...original,
    signalTyping: (channel: string) => void recorded.typing.push(channel),
    stopSignal: (kind: string, channel: string) => void recorded.stopped.push(`${kind} ${channel}`),
  }
}

/** The save-to-device module as a screen test mocks it: each saved address is recorded. */
export const recordingSave = () => ({ save: (file: { url: string }) => void recorded.saved.push(file.url) })

/** A signed-in user of team t1 with a session token, over an empty fake service. */
export async function signedInScreen(): Promise<void> {
  await signedInWithTeams()
  fakeService()
  useAuthStore().token = 'token'
  for (const list of Object.values(recorded)) list.length = 0
}

/** Mounts a screen with the app's router, stores and texts; `kept` holds it in a keep-alive shown while true. */
export function mountScreen(screen: Component, router: Router, stubs: Record<string, Component>, kept?: Ref<boolean>): VueWrapper {
  const root = kept ? defineComponent({ setup: () => () => h(KeepAlive, null, [kept.value ? h(screen) : h('div')]) }) : screen
  return mount(root, { global: { plugins: [router, getActivePinia()!, createAppI18n()], stubs } })
}

export async function screenRouter(path: string): Promise<Router> {
  const router = createRouter({ history: createMemoryHistory(), routes: buildRoutes() })
  await router.push(path)
  return router
}
