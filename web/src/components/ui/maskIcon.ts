// Icons for rows drawn by the hundred: one plain element painted through a mask of the icon's picture,
// instead of an icon component and its SVG tree per use. Each icon's picture is drawn once and shared.
import { createApp, type Component } from 'vue'

export type MaskIconStyle = Readonly<Record<string, string>>

const drawn = new WeakMap<Component, Map<string, MaskIconStyle>>()

/**
 * The style that paints `icon` in the element's text colour over the element's whole box; `props`
 * are the icon component's own (a fill, a stroke width). Size the element with classes.
 */
export function maskIcon(icon: Component, props: Record<string, unknown> = {}): MaskIconStyle {
  let looks = drawn.get(icon)
  if (!looks) drawn.set(icon, (looks = new Map()))
  const key = JSON.stringify(props)
  let style = looks.get(key)
  if (!style) {
    const host = document.createElement('div')
    const app = createApp(icon, { size: 24, ...props })
    app.mount(host)
    const url = `url("data:image/svg+xml,${encodeURIComponent(host.innerHTML)}")`
    app.unmount()
    const mask = `${url} center / contain no-repeat`
    style = Object.freeze({ backgroundColor: 'currentColor', WebkitMask: mask, mask })
    looks.set(key, style)
  }
  return style
}
