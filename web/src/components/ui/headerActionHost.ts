import { inject, provide, ref, shallowRef, type Ref } from 'vue'
import {
  hasSubheaderKey,
  hasTabBarKey,
  headerActionHostKey,
  headerScrolledKey,
  paneBacksOntoMenuKey,
  type HeaderActionHost,
} from './injectionKeys'

/** A page that owns header actions makes a fresh host and provides it. */
export function createHeaderActionHost() {
  const host: HeaderActionHost = shallowRef(null)
  provide(headerActionHostKey, host)
  return (element: HTMLElement | null) => {
    host.value = element
  }
}

/** Layout passes on the host it received, or starts a fresh one. */
export function forwardHeaderActionHost(): HeaderActionHost {
  const host = inject(headerActionHostKey, null) ?? shallowRef<HTMLElement | null>(null)
  provide(headerActionHostKey, host)
  return host
}

export function readHeaderActionHost(): HeaderActionHost {
  return inject(headerActionHostKey, null) ?? shallowRef<HTMLElement | null>(null)
}

/** A header's setter for its action container. */
export function bindHeaderActionHost() {
  const host = readHeaderActionHost()
  return (element: unknown) => {
    host.value = element instanceof HTMLElement ? element : null
  }
}

export const injectHasSubheader = (): Ref<boolean> => inject(hasSubheaderKey, null) ?? ref(false)
export const injectHeaderScrolled = (): Ref<boolean> => inject(headerScrolledKey, null) ?? ref(true)
export const injectHasTabBar = (): Ref<boolean> => inject(hasTabBarKey, null) ?? ref(true)
export const injectPaneBacksOntoMenu = (): Ref<boolean> => inject(paneBacksOntoMenuKey, null) ?? ref(false)
