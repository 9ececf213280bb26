// Test-only: mounts one screen on its own with a fresh pinia, the English catalogue and a memory router whose
// other routes render nothing, attached to the document so teleported dialogs can be found.
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia, type Pinia } from 'pinia'
import type { Component } from 'vue'
import { createMemoryHistory, createRouter } from 'vue-router'
import { createAppI18n } from '@/i18n'

export const translate = (key: string, values: Record<string, unknown> = {}) => createAppI18n().global.t(key, values)

export async function mountScreen(screen: Component, options: { path?: string; pattern?: string; pinia?: Pinia } = {}) {
  const pinia = options.pinia ?? createPinia()
  setActivePinia(pinia)
  const path = options.path ?? '/screen'
  const router = createRouter({
    history: createMemoryHistory(),
    routes: [
      { path: options.pattern ?? path, component: screen },
      { path: '/:rest(.*)*', component: { render: () => null } },
    ],
  })
  await router.push(path)
  await router.isReady()
  const wrapper = mount(screen, { global: { plugins: [pinia, router, createAppI18n()] }, attachTo: document.body })
  await flushPromises()
  return { wrapper, router }
}

/** An element anywhere in the document (dialogs are teleported to the body). */
export function byTest(id: string): HTMLElement | null {
  return document.querySelector(`[data-testid="${id}"]`)
}

export function click(element: Element | null | undefined): Promise<void> {
  if (!element) throw new Error('nothing to click')
  ;(element as HTMLElement).click()
  return flushPromises().then(() => undefined)
}

/** The confirm button of the open alert dialog. */
export function dialogConfirm(): HTMLElement {
  const dialogs = [...document.querySelectorAll('[role="alertdialog"]')]
  const dialog = dialogs.at(-1)
  const buttons = dialog ? [...dialog.querySelectorAll('button')] : []
  const confirm = buttons.at(-1)
  if (!confirm) throw new Error('no dialog open')
  return confirm as HTMLElement
}
