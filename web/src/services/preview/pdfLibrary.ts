// pdf.js, loaded the first time a PDF is previewed, with one worker shared by every preview. The
// worker is a file of the app itself (script-src 'self'); eval stays off, scripting and forms too.
import type { PDFDocumentProxy, PDFWorker } from 'pdfjs-dist'
import workerUrl from 'pdfjs-dist/build/pdf.worker.min.mjs?url'
import { MAX_IMAGE_PIXELS } from './pdfLimits'

type PdfModule = typeof import('pdfjs-dist')

let library: Promise<{ pdf: PdfModule; worker: PDFWorker }> | null = null

export function loadPdfLibrary(): Promise<{ pdf: PdfModule; worker: PDFWorker }> {
  library ??= import('pdfjs-dist')
    .then((pdf) => {
      pdf.GlobalWorkerOptions.workerSrc = workerUrl
      return { pdf, worker: new pdf.PDFWorker() }
    })
    .catch((error) => {
      library = null
      throw error
    })
  return library
}

export interface OpenedPdf {
  pdf: PdfModule
  document: PDFDocumentProxy
}

/** Opens a document from its bytes (which pass to the worker); rejects on a malformed file. */
export async function openPdf(bytes: Uint8Array): Promise<OpenedPdf> {
  const { pdf, worker } = await loadPdfLibrary()
  const task = pdf.getDocument({
    data: bytes,
    worker,
    isEvalSupported: false,
    enableXfa: false,
    maxImageSize: MAX_IMAGE_PIXELS,
    stopAtErrors: false,
  })
  return { pdf, document: await task.promise }
}
