// What the board screen's scenario and benchmark share: element centres in the page, and a mouse drag
// made of real pointer input through the driver.

/** The centre of the first element matching css, in the window's CSS pixels. */
export async function centreOf(session, css) {
  const box = await session.execute(`const el = document.querySelector(arguments[0]); if (!el) return null
    const r = el.getBoundingClientRect(); return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) }`, css)
  if (!box) throw new Error(`nothing on the page matches ${css}`)
  return box
}

/** A mouse press at `from`, moved in `steps` straight steps to `to` (each `stepMs` long), then let go. */
export function mouseDrag(from, to, { steps = 12, stepMs = 40, holdMs = 80 } = {}) {
  const moves = []
  for (let i = 1; i <= steps; i++) {
    moves.push({ type: 'pointerMove', origin: 'viewport', duration: stepMs, x: Math.round(from.x + ((to.x - from.x) * i) / steps), y: Math.round(from.y + ((to.y - from.y) * i) / steps) })
  }
  return [{
    type: 'pointer',
    id: 'mouse',
    parameters: { pointerType: 'mouse' },
    actions: [
      { type: 'pointerMove', origin: 'viewport', duration: 0, x: from.x, y: from.y },
      { type: 'pointerDown', button: 0 },
      { type: 'pause', duration: holdMs },
      ...moves,
      { type: 'pause', duration: holdMs },
      { type: 'pointerUp', button: 0 },
    ],
  }]
}
