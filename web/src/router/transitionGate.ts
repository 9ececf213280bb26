// Screens wait for a route transition to end before focusing fields; the desktop does not animate,
// so the gate simply opens after the transition's length.
const TRANSITION_MS = 400

let busy = false
let timer: ReturnType<typeof setTimeout> | null = null
let waiting: Array<() => void> = []

export function markTransitionBusy(): void {
  busy = true
  if (timer) clearTimeout(timer)
  timer = setTimeout(releaseTransitionGate, TRANSITION_MS)
}

export function releaseTransitionGate(): void {
  if (timer) clearTimeout(timer)
  timer = null
  busy = false
  const callers = waiting
  waiting = []
  for (const resolve of callers) resolve()
}

export function afterTransition(): Promise<void> {
  if (!busy) return Promise.resolve()
  return new Promise((resolve) => waiting.push(resolve))
}
