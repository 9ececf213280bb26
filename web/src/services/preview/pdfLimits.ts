// How much of a PDF the preview draws, so that a large or hostile document cannot exhaust memory.

/** Larger documents are offered for download instead of being read into the page. */
export const MAX_PDF_BYTES = 64 * 1024 * 1024
/** Pages drawn in the column (one canvas each); later pages are left to the downloaded file. */
export const MAX_RENDERED_PAGES = 50
/** Pixels of one page's canvas; a page that would need more is drawn less sharply. */
export const MAX_PAGE_PIXELS = 4_194_304
/** Decoded pictures inside a page larger than this are skipped by the library. */
export const MAX_IMAGE_PIXELS = 16_777_216
export const MAX_PIXEL_RATIO = 2

export function isPdfTooLarge(size: number | null | undefined): boolean {
  return typeof size === 'number' && size > MAX_PDF_BYTES
}

export function pagesToRender(total: number): number {
  return Math.max(0, Math.min(Math.floor(total), MAX_RENDERED_PAGES))
}

export interface PageCanvas {
  /** Page scale to the column's width. */
  scale: number
  /** Device pixels of the canvas. */
  width: number
  height: number
  /** Canvas pixels per CSS pixel of the page as shown. */
  density: number
}

/**
 * The scale fits the page to the column (its own width when the column has none); the canvas is
 * drawn at that scale times min(pixel ratio, 2), and less when it would pass the pixel cap.
 */
export function pageCanvas(pageWidth: number, pageHeight: number, columnWidth: number, pixelRatio: number): PageCanvas {
  const scale = columnWidth > 0 && pageWidth > 0 ? columnWidth / pageWidth : 1
  let density = Math.min(Math.max(pixelRatio || 1, 1), MAX_PIXEL_RATIO)
  const area = pageWidth * scale * pageHeight * scale
  if (area * density * density > MAX_PAGE_PIXELS) density = Math.sqrt(MAX_PAGE_PIXELS / Math.max(area, 1))
  return {
    scale,
    density,
    width: Math.max(1, Math.floor(pageWidth * scale * density)),
    height: Math.max(1, Math.floor(pageHeight * scale * density)),
  }
}
