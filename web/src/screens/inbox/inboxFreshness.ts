// The desktop keeps the inbox alive between visits, so loading on mount happens once: coming back
// to it reloads it, and so does a new item counted by the badge while it is on screen.
import { onActivated, onDeactivated, watch } from 'vue'

export function inboxFreshness(options: { reload(): void; badge(): number }) {
  let shown = true
  // The first activation arrives with the mount, which loads by itself.
  let first = true
  onActivated(() => {
    shown = true
    if (first) first = false
    else options.reload()
  })
  onDeactivated(() => (shown = false))
  watch(options.badge, (now, before) => {
    if (shown && now > before) options.reload()
  })
}
