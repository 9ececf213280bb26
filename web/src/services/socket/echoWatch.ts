// Messages written into the current socket and not answered yet. One left unanswered for longer
// than the wait means the connection may be dead without knowing it (a stalled route): the socket
// is then probed at once instead of at the next heartbeat, so its messages go out again within
// seconds on a new connection.

type Timer = ReturnType<typeof setTimeout>

export interface EchoWatch {
  sent(tempId: string): void
  answered(tempId: string): void
  /** The socket is gone: what it carried is sent again by the next open. */
  reset(): void
}

export function createEchoWatch(waitMs: number, onLate: () => void, now: () => number = Date.now): EchoWatch {
  const sentAt = new Map<string, number>()
  // Probed once on this socket: a live but slow service is not probed again for the same message.
  const probed = new Set<string>()
  let timer: Timer | null = null

  function arm(): void {
    if (timer || sentAt.size === 0) return
    const oldest = Math.min(...sentAt.values())
    timer = setTimeout(check, Math.max(0, oldest + waitMs - now()))
  }

  function check(): void {
    timer = null
    const due = now() - waitMs
    let late = false
    for (const [tempId, at] of sentAt) {
      if (at > due) continue
      sentAt.delete(tempId)
      probed.add(tempId)
      late = true
    }
    if (late) onLate()
    arm()
  }

  return {
    sent(tempId) {
      if (!sentAt.has(tempId) && !probed.has(tempId)) sentAt.set(tempId, now())
      arm()
    },
    answered(tempId) {
      sentAt.delete(tempId)
      probed.delete(tempId)
    },
    reset() {
      sentAt.clear()
      probed.clear()
      if (timer) clearTimeout(timer)
      timer = null
    },
  }
}
