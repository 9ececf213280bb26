// Overlays on the back stack. Their trace lines are at debug level: every menu and sheet registers,
// so at log level they would drown the real messages.
import { getCurrentInstance, onUnmounted, toValue, watch, type MaybeRefOrGetter } from 'vue'
import { interceptorCount, registerInterceptor, removeInterceptor, type BackInterceptor } from './backStack'

// A fired interceptor stays on the stack this long to swallow a duplicate back event.
export const DUPLICATE_BACK_MS = 350

function onOwnerUnmounted(fn: () => void): void {
  if (getCurrentInstance()) onUnmounted(fn)
}

/** For a component that is an overlay for its whole life. */
export function useModalBack(close: () => void): BackInterceptor {
  let fired = false
  let removed = false
  const remove = () => {
    if (removed) return
    removed = true
    removeInterceptor(interceptor)
    console.debug('[backButton] interceptor removed, stack size:', interceptorCount())
  }
  const interceptor: BackInterceptor = async () => {
    if (fired) {
      console.debug('[backButton] interceptor swallowed duplicate event')
      return true
    }
    fired = true
    console.debug('[backButton] interceptor fired, closing modal')
    close()
    setTimeout(remove, DUPLICATE_BACK_MS)
    return true
  }
  registerInterceptor(interceptor)
  console.debug('[backButton] interceptor registered, stack size:', interceptorCount())
  onOwnerUnmounted(() => {
    if (!fired) remove()
  })
  return interceptor
}

/** For an overlay shown while a flag is true: on the stack only while open. */
export function useConditionalBack(flag: MaybeRefOrGetter<boolean>, close: () => void): BackInterceptor {
  let registered = false
  let fired = false
  let linger: ReturnType<typeof setTimeout> | null = null

  const register = () => {
    if (registered) return
    registered = true
    registerInterceptor(interceptor)
    console.debug('[backButton] conditional interceptor registered, stack size:', interceptorCount())
  }
  const remove = () => {
    if (!registered) return
    registered = false
    removeInterceptor(interceptor)
    console.debug('[backButton] conditional interceptor removed, stack size:', interceptorCount())
  }
  const interceptor: BackInterceptor = async () => {
    if (fired) {
      console.debug('[backButton] conditional interceptor swallowed duplicate event')
      return true
    }
    if (!toValue(flag)) return false
    fired = true
    console.debug('[backButton] conditional interceptor fired, closing overlay')
    close()
    linger = setTimeout(() => {
      linger = null
      fired = false
      if (!toValue(flag)) remove()
    }, DUPLICATE_BACK_MS)
    return true
  }

  watch(
    () => toValue(flag),
    (open) => {
      if (open) {
        fired = false
        register()
      } else if (!fired) {
        remove()
      }
    },
    { immediate: true },
  )
  onOwnerUnmounted(() => {
    if (linger) clearTimeout(linger)
    remove()
  })
  return interceptor
}
