// A picture or video frame scrolled out of the list lets go of its source before its element is
// dropped, so the engine may free the decoded bitmap instead of keeping it for an element that no
// longer shows.
import type { Directive } from 'vue'

export const vReleaseImage: Directive<HTMLImageElement | HTMLVideoElement> = {
  beforeUnmount(el) {
    el.removeAttribute('src')
    // A media element keeps its loaded resource until it is told to load again.
    if (el instanceof HTMLVideoElement) el.load()
  },
}
