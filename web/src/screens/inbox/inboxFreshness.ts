// The desktop keeps the inbox alive between visits, so loading on mount happens once: coming back
// to it reloads it, and so does a new item while it is on screen (a rise of any of the counts of
// arrivals it is given: the inbox badge, the reactions and thread replies the socket brought).
import { onActivated, onDeactivated, watch } from 'vue'

export function inboxFreshness(options: { reload(): void; rising: ReadonlyArray<() => number> }) {
  let shown = true
  // The first activation arrives with the mount, which loads by itself.
  let first = true
  onActivated(() => {
    shown = true
    if (first) first = false
    else options.reload()
  })
  onDeactivated(() => (shown = false))
  for (const count of options.rising) {
    watch(count, (now, before) => {
      if (shown && now > before) options.reload()
    })
  }
}
