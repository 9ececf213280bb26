import { getCurrentScope, onScopeDispose, readonly, ref, type Ref } from 'vue'

export const WIDE_LAYOUT_QUERY = '(min-width: 48rem)'

function query(): MediaQueryList | null {
  if (typeof window === 'undefined' || typeof window.matchMedia !== 'function') return null
  return window.matchMedia(WIDE_LAYOUT_QUERY)
}

export function isWideLayout(): boolean {
  return query()?.matches ?? false
}

/** Reactive wide-layout flag; the listener goes away with the calling component or scope. */
export function wideLayout(): Readonly<Ref<boolean>> {
  const mql = query()
  const wide = ref(mql?.matches ?? false)
  if (mql) {
    const onChange = (event: MediaQueryListEvent) => {
      wide.value = event.matches
    }
    mql.addEventListener('change', onChange)
    if (getCurrentScope()) onScopeDispose(() => mql.removeEventListener('change', onChange))
  }
  return readonly(wide)
}
