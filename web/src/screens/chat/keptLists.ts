// The channels whose lists stay in the page. A list taken out of the page loses its laid-out rows
// and its scroll place, and laying the screen out again is most of a switch's cost; the kept list is
// hidden instead. The order never changes for ids that stay: moving a list in the page would lay it
// out again.
import { ref, watch } from 'vue'

/** The kept ids after `active` opens: it joins at the end, the longest unopened one leaves first. */
export function keptAfterOpening(kept: readonly string[], recent: readonly string[], active: string, max: number): string[] {
  if (!active) return [...kept]
  const recency = recentAfterOpening(recent, active, max)
  const next = kept.filter((id) => recency.includes(id))
  if (!next.includes(active)) next.push(active)
  return next
}

/** The most recently opened first, without repeats. */
export function recentAfterOpening(recent: readonly string[], active: string, max: number): string[] {
  if (!active) return [...recent]
  return [active, ...recent.filter((id) => id !== active)].slice(0, max)
}

/**
 * The ids of the lists kept in the page for the open channel, `active` giving '' while no list is
 * shown: nothing is kept then, as the lists leave the page with their place noted.
 */
export function keptChannelLists(active: () => string, max: number) {
  const kept = ref<string[]>([])
  let recent: string[] = []
  watch(
    active,
    (id) => {
      if (!id) {
        kept.value = []
        recent = []
        return
      }
      kept.value = keptAfterOpening(kept.value, recent, id, max)
      recent = recentAfterOpening(recent, id, max)
    },
    { immediate: true },
  )
  return kept
}

/** The shown list in the screen's list box: rows of a hidden one are not on screen and never read. */
export function shownListIn(box: HTMLElement | null | undefined): HTMLElement | null {
  return box?.querySelector<HTMLElement>(':scope > [data-testid="message-list"]:not([inert])') ?? null
}
