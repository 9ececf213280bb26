// Where the picked picture lies in the square crop frame: pan and zoom that never uncover the frame.
export interface PhotoCrop {
  viewport: number
  naturalWidth: number
  naturalHeight: number
  scale: number
  tx: number
  ty: number
}

export const MAX_ZOOM = 5
export const SCALE_EPSILON = 0.0001
export const SLIDER_STEP = 10

export const emptyCrop = (): PhotoCrop => ({ viewport: 0, naturalWidth: 0, naturalHeight: 0, scale: 1, tx: 0, ty: 0 })

export const isMeasured = (c: PhotoCrop) => c.viewport > 0 && c.naturalWidth > 0 && c.naturalHeight > 0
export const coverScale = (c: PhotoCrop) => (isMeasured(c) ? Math.max(c.viewport / c.naturalWidth, c.viewport / c.naturalHeight) : 1)
export const maxScale = (c: PhotoCrop) => coverScale(c) * MAX_ZOOM

const within = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value))

export function clamp(c: PhotoCrop): PhotoCrop {
  const scale = within(c.scale, coverScale(c), maxScale(c))
  return {
    ...c,
    scale,
    tx: within(c.tx, c.viewport - c.naturalWidth * scale, 0),
    ty: within(c.ty, c.viewport - c.naturalHeight * scale, 0),
  }
}

/** The picture at cover size, centred in a frame of `viewport` pixels. */
export function measured(viewport: number, naturalWidth: number, naturalHeight: number): PhotoCrop {
  const base = { viewport, naturalWidth, naturalHeight, scale: 1, tx: 0, ty: 0 }
  const scale = coverScale(base)
  return clamp({ ...base, scale, tx: (viewport - naturalWidth * scale) / 2, ty: (viewport - naturalHeight * scale) / 2 })
}

export const pan = (c: PhotoCrop, dx: number, dy: number) => clamp({ ...c, tx: c.tx + dx, ty: c.ty + dy })

/** Zooms by `factor` keeping the picture point under (px, py) in place. */
export function zoomBy(c: PhotoCrop, factor: number, px: number, py: number): PhotoCrop {
  if (!Number.isFinite(factor) || factor <= 0) return c
  const scale = within(c.scale * factor, coverScale(c), maxScale(c))
  const sx = (px - c.tx) / c.scale
  const sy = (py - c.ty) / c.scale
  return clamp({ ...c, scale, tx: px - sx * scale, ty: py - sy * scale })
}

export const zoomTo = (c: PhotoCrop, scale: number) => zoomBy(c, scale / c.scale, c.viewport / 2, c.viewport / 2)

export function sliderValue(c: PhotoCrop): number {
  const low = coverScale(c)
  const high = maxScale(c)
  if (high <= low) return 0
  return within(Math.round((100 * (c.scale - low)) / (high - low)), 0, 100)
}

export function withSlider(c: PhotoCrop, value: number): PhotoCrop {
  const low = coverScale(c)
  return zoomTo(c, low + ((maxScale(c) - low) * within(value, 0, 100)) / 100)
}

export const canZoomOut = (c: PhotoCrop) => c.scale > coverScale(c) + SCALE_EPSILON
export const canZoomIn = (c: PhotoCrop) => c.scale < maxScale(c) - SCALE_EPSILON

/** The square of the picture the frame shows, in picture pixels. */
export function sourceSquare(c: PhotoCrop): { x: number; y: number; edge: number } {
  return { x: -c.tx / c.scale, y: -c.ty / c.scale, edge: c.viewport / c.scale }
}
