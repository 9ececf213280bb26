// A PDF drawn into a column, one page after another: a canvas per page under pdf.js's text layer so
// that text can be selected. Page text is put in as text nodes by the library; nothing in the
// document runs (no scripting, no forms, no annotation layer).
import type { PDFDocumentProxy, TextLayer } from 'pdfjs-dist'
import { openPdf } from '@/services/preview/pdfLibrary'
import { pageCanvas, pagesToRender } from '@/services/preview/pdfLimits'

const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)))

export interface PdfColumnEvents {
  /** After each page: pages drawn so far and the document's page count. */
  onPage(rendered: number, total: number): void
}

export interface PdfColumn {
  open(bytes: Uint8Array): Promise<void>
  destroy(): Promise<void>
}

interface DrawnPage {
  el: HTMLElement
  baseWidth: number
}

export function pdfColumn(host: HTMLElement, events: PdfColumnEvents): PdfColumn {
  let document: PDFDocumentProxy | null = null
  let destroyed = false
  let cleanupTextLayers: (() => void) | null = null
  const pages: DrawnPage[] = []
  const textLayers = new Set<TextLayer>()
  let renderTask: { cancel(): void } | null = null

  const columnWidth = () => {
    const style = getComputedStyle(host)
    return host.clientWidth - parseFloat(style.paddingLeft || '0') - parseFloat(style.paddingRight || '0')
  }

  // The text layer follows the column's width through the scale factor.
  const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(() => rescale())
  observer?.observe(host)
  function rescale() {
    const width = columnWidth()
    if (width <= 0) return
    for (const page of pages) page.el.style.setProperty('--scale-factor', String(width / page.baseWidth))
  }

  async function open(bytes: Uint8Array) {
    const opened = await openPdf(bytes)
    document = opened.document
    cleanupTextLayers = () => opened.pdf.TextLayer.cleanup()
    if (destroyed) return void (await opened.document.destroy())
    const total = document.numPages
    const count = pagesToRender(total)
    for (let n = 1; n <= count && !destroyed; n++) {
      const page = await document.getPage(n)
      if (destroyed) return
      const base = page.getViewport({ scale: 1 })
      const size = pageCanvas(base.width, base.height, columnWidth(), window.devicePixelRatio || 1)
      const el = window.document.createElement('div')
      el.className = 'pdf-page'
      el.dataset.page = String(n)
      el.style.setProperty('--scale-factor', String(size.scale))
      el.style.aspectRatio = `${base.width} / ${base.height}`
      const canvas = window.document.createElement('canvas')
      canvas.width = size.width
      canvas.height = size.height
      el.append(canvas)
      host.append(el)
      pages.push({ el, baseWidth: base.width })
      const context = canvas.getContext('2d')
      if (!context) throw new Error('no 2d canvas')
      const task = page.render({ canvasContext: context, viewport: page.getViewport({ scale: size.scale * size.density }) })
      renderTask = task
      await task.promise
      renderTask = null
      if (destroyed) return
      // The picture counts as the page; its text layer follows for selection.
      events.onPage(n, total)
      await drawTextLayer(opened.pdf.TextLayer, page, el, size.scale)
      page.cleanup()
      if (destroyed) return
      // Drawing runs on the page's thread: let this page reach the screen before the next one.
      await nextFrame()
    }
  }

  async function drawTextLayer(Layer: typeof TextLayer, page: Awaited<ReturnType<PDFDocumentProxy['getPage']>>, el: HTMLElement, scale: number) {
    const container = window.document.createElement('div')
    container.className = 'textLayer'
    el.append(container)
    const layer = new Layer({ textContentSource: page.streamTextContent(), container, viewport: page.getViewport({ scale }) })
    textLayers.add(layer)
    try {
      await layer.render()
      if (!container.textContent?.trim()) console.log('[file-preview] no text layer for this page')
    } catch {
      if (!destroyed) console.log('[file-preview] no text layer for this page')
      container.remove()
    } finally {
      textLayers.delete(layer)
    }
  }

  async function destroy() {
    destroyed = true
    observer?.disconnect()
    renderTask?.cancel()
    for (const layer of textLayers) layer.cancel()
    textLayers.clear()
    cleanupTextLayers?.()
    pages.length = 0
    const doc = document
    document = null
    await doc?.destroy().catch(() => undefined)
  }

  return { open, destroy }
}
