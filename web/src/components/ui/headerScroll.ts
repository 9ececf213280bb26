import { provide, ref } from 'vue'
import { headerScrolledKey } from './injectionKeys'

/** Provides headerScrolled: true while the scrolled container is away from its top. */
export function headerScroll() {
  const headerScrolled = ref(false)
  provide(headerScrolledKey, headerScrolled)
  const onScroll = (event: Event) => {
    const target = event.target
    if (!(target instanceof Element) || target.scrollHeight <= target.clientHeight) return
    headerScrolled.value = target.scrollTop > 0
  }
  return { headerScrolled, onScroll }
}
