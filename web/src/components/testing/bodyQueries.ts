// What the component tests of overlays share: controls found in the page body by test id (sheets,
// dialogs and menus are drawn there), and a click that waits for what it set off.
import { expect } from 'vitest'
import { flushPromises } from '@vue/test-utils'

export const $ = (id: string) => document.querySelector<HTMLElement>(`[data-testid="${id}"]`)
export const $$ = (id: string) => [...document.querySelectorAll<HTMLElement>(`[data-testid="${id}"]`)]

export async function click(el: HTMLElement | null | undefined): Promise<void> {
  expect(el, 'the control is shown').toBeTruthy()
  el!.click()
  await flushPromises()
}

/** The confirm button of the open alert dialog. */
export const confirmAlert = () => click([...document.querySelectorAll<HTMLElement>('[role="alertdialog"] button')].at(-1))
