// Keeps a conversation pinned to its newest message while it should be, lets the user scroll away,
// counts what arrives meanwhile and asks for older history near the top.
import { onBeforeUnmount, onMounted, ref, toRaw, toValue, watch, type MaybeRefOrGetter, type Ref } from 'vue'
import type { Message } from './messageModel'

export const NEAR_BOTTOM_PX = 80
export const SCROLLED_UP_PX = 240
export const LOAD_OLDER_PX = 400
export const REARM_OLDER_PX = 800
const SETTLE_MS = 500
const STICKY_MAX_MS = 5000
const POST_SETTLE_MS = 250
const PROGRAMMATIC_WINDOW_MS = 150
const TOUCH_SLOP_PX = 10

export interface StickyScrollOptions {
  messages: MaybeRefOrGetter<Message[]>
  userId: MaybeRefOrGetter<string>
  loading: MaybeRefOrGetter<boolean>
  hasMore: MaybeRefOrGetter<boolean>
  parentEl: Ref<HTMLElement | null>
  sizerEl: Ref<HTMLElement | null>
  scrollToBottom: () => void
  onLoadMore: () => void
  onBottomAsserted?: () => void
  /** Every resize of the scroller or the sizer, after the sticky handling. */
  onResize?: () => void
  /**
   * How far down the list the view is, when rows are drawn shifted while a wheel turns (the
   * virtualiser then holds back its scroll correction): the scroller's own scroll top is not.
   */
  scrollOffset?: () => number
}

const distanceFromEnd = (el: HTMLElement) => el.scrollHeight - el.scrollTop - el.clientHeight

export function stickyScroll(o: StickyScrollOptions) {
  const isNearBottom = ref(true)
  const isScrolledUp = ref(false)
  const newMessageCount = ref(0)
  const isStickyBottom = ref(false)

  let settleTimer: ReturnType<typeof setTimeout> | undefined
  let maxTimer: ReturnType<typeof setTimeout> | undefined
  let postSettleTimer: ReturnType<typeof setTimeout> | undefined
  let frame: number | null = null
  let lastProgrammatic = -Infinity
  let interacted = false
  let touching = false
  let touchStartY = 0
  let seen = new Set<string>()
  let olderAskedFor: string | null = null
  let lastParentHeight = 0

  const el = () => o.parentEl.value
  const hasHeight = (e: HTMLElement | null): e is HTMLElement => !!e && e.clientHeight > 0
  const noteProgrammatic = () => (lastProgrammatic = performance.now())
  const bottomAsserted = () => o.onBottomAsserted?.()

  function jumpToEnd(e: HTMLElement) {
    e.scrollTop = e.scrollHeight - e.clientHeight
    e.dispatchEvent(new Event('scroll'))
  }

  function updateNearBottom() {
    const e = el()
    if (!hasHeight(e)) return
    if (isStickyBottom.value) {
      isNearBottom.value = true
      isScrolledUp.value = false
      newMessageCount.value = 0
      return
    }
    const d = distanceFromEnd(e)
    isNearBottom.value = d <= NEAR_BOTTOM_PX
    if (d > SCROLLED_UP_PX) isScrolledUp.value = true
    else if (isNearBottom.value) isScrolledUp.value = false
    if (isNearBottom.value) newMessageCount.value = 0
  }

  function scheduleFrame() {
    if (frame === null) frame = requestAnimationFrame(step)
  }

  function rearm() {
    if (!isStickyBottom.value) return
    scheduleFrame()
    clearTimeout(settleTimer)
    settleTimer = toValue(o.loading) ? undefined : setTimeout(() => endSticky('settled'), SETTLE_MS)
  }

  function step() {
    frame = null
    if (!isStickyBottom.value || touching) return
    const e = el()
    if (!hasHeight(e)) {
      scheduleFrame()
      return
    }
    isNearBottom.value = true
    newMessageCount.value = 0
    interacted = false
    noteProgrammatic()
    o.scrollToBottom()
    if (e.scrollHeight - e.clientHeight - e.scrollTop > NEAR_BOTTOM_PX) jumpToEnd(e)
    if (distanceFromEnd(e) > NEAR_BOTTOM_PX) rearm()
    else bottomAsserted()
  }

  function postSettleCheck() {
    postSettleTimer = undefined
    if (isStickyBottom.value || interacted) return
    const e = el()
    if (!hasHeight(e) || distanceFromEnd(e) <= NEAR_BOTTOM_PX) return
    isNearBottom.value = true
    isScrolledUp.value = false
    jumpToEnd(e)
    bottomAsserted()
  }

  function endSticky(reason: 'user' | 'settled') {
    clearTimeout(postSettleTimer)
    postSettleTimer = undefined
    if (isStickyBottom.value) {
      isStickyBottom.value = false
      if (frame !== null) cancelAnimationFrame(frame)
      frame = null
      clearTimeout(settleTimer)
      clearTimeout(maxTimer)
    }
    const e = el()
    if (reason === 'settled' && !touching && hasHeight(e) && distanceFromEnd(e) > NEAR_BOTTOM_PX) {
      jumpToEnd(e)
      bottomAsserted()
      postSettleTimer = setTimeout(postSettleCheck, POST_SETTLE_MS)
      return
    }
    updateNearBottom()
    checkOlder()
  }

  function stickToBottom() {
    isStickyBottom.value = true
    isNearBottom.value = true
    isScrolledUp.value = false
    newMessageCount.value = 0
    interacted = false
    noteProgrammatic()
    o.scrollToBottom()
    clearTimeout(maxTimer)
    maxTimer = setTimeout(() => endSticky('settled'), STICKY_MAX_MS)
    rearm()
  }

  const releaseStickyBottom = () => endSticky('user')

  function askOlder() {
    if (!toValue(o.hasMore) || toValue(o.loading)) return
    const first = toValue(o.messages)[0]?.id
    if (!first || first === olderAskedFor) return
    olderAskedFor = first
    o.onLoadMore()
  }

  function checkOlder() {
    const e = el()
    if (!e) return
    const top = o.scrollOffset?.() ?? e.scrollTop
    if (top > REARM_OLDER_PX) olderAskedFor = null
    if (top <= LOAD_OLDER_PX) askOlder()
  }

  function onScroll() {
    const e = el()
    if (!e) return
    if (isStickyBottom.value) {
      if (performance.now() - lastProgrammatic < PROGRAMMATIC_WINDOW_MS || frame !== null) return
      if (!interacted) {
        rearm()
        return
      }
      if (distanceFromEnd(e) > SCROLLED_UP_PX) endSticky('user')
    }
    updateNearBottom()
    if (!isStickyBottom.value) checkOlder()
  }

  const clearNewMessages = () => (newMessageCount.value = 0)

  // User input: anything marks interaction; an upward wheel or a downward drag ends the sticky phase.
  const onTouchStart = (ev: TouchEvent) => {
    interacted = true
    touching = true
    touchStartY = ev.touches[0]?.clientY ?? 0
  }
  const onTouchMove = (ev: TouchEvent) => {
    interacted = true
    const y = ev.touches[0]?.clientY
    if (isStickyBottom.value && y !== undefined && y - touchStartY > TOUCH_SLOP_PX) releaseStickyBottom()
  }
  const onTouchEnd = () => {
    interacted = true
    touching = false
    rearm()
  }
  const onWheel = (ev: WheelEvent) => {
    interacted = true
    if (isStickyBottom.value && ev.deltaY < 0) releaseStickyBottom()
  }
  const onInteract = () => (interacted = true)

  const listeners: Array<[string, EventListener]> = [
    ['touchstart', onTouchStart as EventListener],
    ['touchmove', onTouchMove as EventListener],
    ['touchend', onTouchEnd],
    ['touchcancel', onTouchEnd],
    ['wheel', onWheel as EventListener],
    ['pointerdown', onInteract],
  ]
  const listenOptions = { capture: true, passive: true }
  let observer: ResizeObserver | null = null

  function onResize() {
    const e = el()
    const height = e?.clientHeight ?? 0
    const shrank = height < lastParentHeight
    lastParentHeight = height
    rearm()
    if (shrank && !isStickyBottom.value && isNearBottom.value) stickToBottom()
    o.onResize?.()
  }

  watch(
    o.parentEl,
    (next, previous) => {
      if (previous) for (const [name, fn] of listeners) previous.removeEventListener(name, fn, listenOptions)
      if (next) {
        for (const [name, fn] of listeners) next.addEventListener(name, fn, listenOptions)
        lastParentHeight = next.clientHeight
      }
      observer?.disconnect()
      if (typeof ResizeObserver === 'undefined') return
      observer = new ResizeObserver(onResize)
      if (next) observer.observe(next)
      if (o.sizerEl.value) observer.observe(o.sizerEl.value)
    },
    { flush: 'post', immediate: true },
  )

  // After each render of new messages: the state machine's reaction to what arrived.
  watch(
    () => {
      const list = toValue(o.messages)
      return `${list.length}|${list[0]?.id}|${list[list.length - 1]?.id}`
    },
    () => {
      // Read as plain objects: the reaction walks every held message, and a proxy read each costs more than the walk.
      const list = toRaw(toValue(o.messages))
      if (list.length === 0) {
        seen = new Set()
        newMessageCount.value = 0
        releaseStickyBottom()
        isScrolledUp.value = false
        return
      }
      const before = seen
      seen = new Set(list.map((m) => m.id))
      const fresh = list.filter((m) => !before.has(m.id))
      if (before.size === 0) return stickToBottom()
      if (isStickyBottom.value) {
        newMessageCount.value = 0
        return rearm()
      }
      const firstNew = list.findIndex((m) => !before.has(m.id))
      const appended = firstNew >= 0 && list.slice(firstNew).every((m) => !before.has(m.id) || m.status === 'pending')
      const self = toValue(o.userId)
      if (appended && fresh.some((m) => m.sender_id === self)) return stickToBottom()
      if (fresh.length === list.length) return stickToBottom()
      if (appended && !isNearBottom.value) newMessageCount.value += fresh.length
    },
    { flush: 'post', immediate: true },
  )

  // A finished load that left the scroller unfilled asks again, through the same per-first-message
  // guard: a failing service leaves the first message unchanged, so it is not asked in a loop.
  watch(
    () => toValue(o.loading),
    (loading, was) => {
      if (loading || !was) return
      const e = el()
      if (e && e.scrollHeight <= e.clientHeight) askOlder()
    },
    { flush: 'post' },
  )

  onMounted(() => document.addEventListener('keydown', onInteract, true))
  onBeforeUnmount(() => {
    document.removeEventListener('keydown', onInteract, true)
    const e = el()
    if (e) for (const [name, fn] of listeners) e.removeEventListener(name, fn, listenOptions)
    observer?.disconnect()
    clearTimeout(settleTimer)
    clearTimeout(maxTimer)
    clearTimeout(postSettleTimer)
    if (frame !== null) cancelAnimationFrame(frame)
  })

  return {
    isNearBottom,
    isScrolledUp,
    updateNearBottom,
    onScroll,
    newMessageCount,
    clearNewMessages,
    stickToBottom,
    releaseStickyBottom,
    isStickyBottom,
  }
}
