// Which media leg carries a call here. This web view has no WebRTC of its own, so calls run in the
// program's native leg; a page without either cannot call.
import { isDesktop } from '@/services/platform/bridge'
import type { CallLeg, LegCallbacks } from './callLegTypes'
import { desktopCallLeg } from './desktopCallLeg'

const hasPeerConnection = () => typeof window !== 'undefined' && 'RTCPeerConnection' in window

/** The desktop leg serves when the program runs the page and the page has no RTCPeerConnection. */
export function usesDesktopLeg(): boolean {
  return isDesktop() && !hasPeerConnection()
}

/** Whether calls can run at all in this page. */
export function callsAvailable(): boolean {
  return usesDesktopLeg()
}

/** Screen sharing is offered with the desktop leg. */
export function screenShareOffered(): boolean {
  return usesDesktopLeg()
}

export function makeCallLeg(callbacks: LegCallbacks): CallLeg {
  if (!usesDesktopLeg()) throw new Error('calls.failed')
  return desktopCallLeg(callbacks)
}
