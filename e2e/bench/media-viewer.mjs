#!/usr/bin/env node
// The media viewer and the file preview in the real window, each figure beside its floor from the
// same run:
//   - a 20-page PDF, from the click on its card to the first page painted (the first opening also
//     loads pdf.js and starts its worker), against a text file's preview (the same panel, no library);
//   - the gallery, from the click on a picture to that picture painted from the download cache,
//     against decoding the same cached picture in a bare image element.
// Usage: node e2e/bench/media-viewer.mjs   (HALVOREN_BINARY, RUNS)
import { resolve, join } from 'node:path'
import { runUnderOwnDisplay } from '../lib/benchDisplay.mjs'

runUnderOwnDisplay(import.meta.url)

const here = import.meta.dirname
process.env.HALVOREN_BINARY ??= resolve(join(here, '../../build/test/src/shell/halvoren'))
const { startProgram } = await import('../lib/program.mjs')
const { serviceRequest, serviceUrl, startService } = await import('../lib/chatService.mjs')
const { signIn } = await import('../lib/signInScreen.mjs')

const RUNS = Number(process.env.RUNS ?? 9)
const PAGES = 20

/** A plain PDF of `pages` pages of text, each with a heading and a few paragraphs. */
function textPdf(pages) {
  const objects = ['<< /Type /Catalog /Pages 2 0 R >>', '', '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>']
  const kids = []
  for (let p = 0; p < pages; p++) {
    const lines = [`BT /F1 20 Tf 56 780 Td (Quarterly report, page ${p + 1}) Tj ET`]
    for (let l = 0; l < 40; l++) lines.push(`BT /F1 11 Tf 56 ${740 - l * 16} Td (Line ${l + 1}: figures for the region, the month and the team, with notes.) Tj ET`)
    const stream = lines.join('\n')
    objects.push(`<< /Length ${Buffer.byteLength(stream)} >>\nstream\n${stream}\nendstream`)
    objects.push(`<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> /Contents ${objects.length} 0 R >>`)
    kids.push(objects.length)
  }
  objects[1] = `<< /Type /Pages /Kids [${kids.map((k) => `${k} 0 R`).join(' ')}] /Count ${kids.length} >>`
  let out = '%PDF-1.4\n'
  const offsets = objects.map((body, i) => {
    const at = Buffer.byteLength(out)
    out += `${i + 1} 0 obj\n${body}\nendobj\n`
    return at
  })
  const xref = Buffer.byteLength(out)
  out += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n${offsets.map((o) => `${String(o).padStart(10, '0')} 00000 n \n`).join('')}`
  out += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`
  return Buffer.from(out, 'latin1')
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]
const ms = (value) => `${value.toFixed(1)} ms`

const service = await startService()
const program = await startProgram()
const session = program.session
const js = (script, ...args) => session.execute(script, ...args)
try {
  const me = await signIn(session, service)
  await session.setTimeouts({ script: 120_000 })
  const team = (await serviceRequest(me.token, 'GET', '/teams')).body.teams.find((t) => t.name === 'Halvoren Demo').id
  const design = (await serviceRequest(me.token, 'GET', `/teams/${team}/channels`)).body.channels.find((c) => c.name === 'design').id
  const upload = async (bytes, name, type) => {
    const form = new FormData()
    form.append('file', new Blob([bytes], { type }), name)
    form.append('mime_type', type)
    const answer = await fetch(`${serviceUrl()}/teams/${team}/upload/file`, { method: 'POST', headers: { Authorization: `Bearer ${me.token}` }, body: form })
    return (await answer.json()).url
  }
  const pdf = textPdf(PAGES)
  const notes = Buffer.from('Meeting notes\n'.repeat(2000))
  await session.waitFor(() => js('return typeof window.halvorenTestChat === "object"'), { what: 'the chat hooks' })
  await session.executeAsync('const done = arguments[arguments.length - 1]; window.halvorenTestChat.start(arguments[0], arguments[1]).then(() => done(true))', team, design)
  await js('history.pushState({}, "", arguments[0]); dispatchEvent(new PopStateEvent("popstate"))', `/chats/${design}`)
  await session.waitFor(() => js('return !!document.querySelector(\'[data-testid="album-tile"]\')'), { what: 'the design channel', timeout: 30_000 })
  for (const [bytes, name, type] of [[pdf, 'quarterly-report.pdf', 'application/pdf'], [notes, 'meeting-notes.txt', 'text/plain']]) {
    const url = await upload(bytes, name, type)
    await js('return window.halvorenTestSession.send(arguments[0])', {
      type: 'send_message',
      payload: { channel_id: design, temp_id: `local-${Date.now()}-bench${name.length}`, content: '', file_url: url, file_name: name, file_size: bytes.length, file_mime_type: type },
    })
  }
  await session.waitFor(() => js('return [...document.querySelectorAll(\'[data-testid="message-file"]\')].filter((e) => /quarterly-report|meeting-notes/.test(e.textContent)).length === 2'), { what: 'the two files', timeout: 30_000 })

  // Clicks in the page and waits there for the condition, then for two frames (painted); answers ms.
  // The page's policy allows no code from strings, so the conditions are named here.
  const timeOpen = (clickCss, match, doneWhen) =>
    session.executeAsync(
      `const [clickCss, match, doneWhen, done] = arguments
       const target = [...document.querySelectorAll(clickCss)].find((e) => !match || e.textContent.includes(match))
       const conditions = {
         // The footer shows once the first page is drawn.
         firstPage: () => /of ${PAGES}$/.test(document.querySelector('[data-testid="file-preview-footer"]')?.textContent.trim() ?? '') && document.querySelector('.pdf-page canvas')?.width > 0,
         textShown: () => !!document.querySelector('[data-testid="file-preview-text"]')?.textContent,
         pictureShown: () => {
           const n = Number(document.querySelector('[data-testid="media-counter"]')?.textContent.split(' / ')[0] ?? 1) - 1
           const img = document.querySelectorAll('[data-testid="media-slide"]')[n]?.querySelector('[data-testid="media-image"]')
           return !!img && img.complete && img.naturalWidth > 0
         },
       }
       const ready = conditions[doneWhen]
       const started = performance.now()
       target.click()
       const frame = () => new Promise((r) => requestAnimationFrame(r))
       ;(async () => {
         while (!ready()) await frame()
         await frame()
         await frame()
         done(performance.now() - started)
       })()`,
      clickCss,
      match,
      doneWhen,
    )
  const closeAll = async () => {
    await js('document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }))')
    await session.waitFor(() => js('return !document.querySelector(\'[data-testid="file-preview"], [data-testid="media-viewer"]\')'), { what: 'the viewer closed' })
    await new Promise((r) => setTimeout(r, 300))
  }

  const [firstPage, textShown, pictureShown] = ['firstPage', 'textShown', 'pictureShown']

  const pdfRuns = []
  const textRuns = []
  const viewerRuns = []
  const decodeRuns = []
  for (let i = 0; i < RUNS; i++) {
    pdfRuns.push(await timeOpen('[data-testid="message-file"]', 'quarterly-report', firstPage))
    await closeAll()
    textRuns.push(await timeOpen('[data-testid="message-file"]', 'meeting-notes', textShown))
    await closeAll()
    viewerRuns.push(await timeOpen('[data-testid="album-tile"]', '', pictureShown))
    // The floor: the same picture, from the same cached source, decoded by a bare image element.
    decodeRuns.push(
      await session.executeAsync(`const done = arguments[0]
        const n = Number(document.querySelector('[data-testid="media-counter"]')?.textContent.split(' / ')[0] ?? 1) - 1
        const src = document.querySelectorAll('[data-testid="media-slide"]')[n].querySelector('[data-testid="media-image"]').currentSrc
        const img = new Image()
        const started = performance.now()
        img.src = src + (src.includes('?') ? '&' : '?') + 'bench=' + Math.random()
        img.decode().then(() => done(performance.now() - started), () => done(-1))`),
    )
    await closeAll()
  }
  const cached = await js(`return document.querySelector('[data-testid="album-tile"] img')?.currentSrc?.split(':')[0] ?? ''`)
  const [pdfCold, ...pdfWarm] = pdfRuns
  const [viewerCold, ...viewerWarm] = viewerRuns
  console.log(`PDF of ${PAGES} pages, click to first page painted: first ${ms(pdfCold)} (loads pdf.js and its worker), then median ${ms(median(pdfWarm))} over ${pdfWarm.length}`)
  console.log(`floor, text preview (${notes.length} bytes) click to text shown: median ${ms(median(textRuns))}; ratio ${(median(pdfWarm) / median(textRuns)).toFixed(2)}x (first PDF ${(pdfCold / median(textRuns)).toFixed(2)}x)`)
  console.log(`gallery, click to the picture painted from the cache (source scheme "${cached}"): first ${ms(viewerCold)}, then median ${ms(median(viewerWarm))} over ${viewerWarm.length}`)
  console.log(`floor, the same cached picture decoded by a bare image element: median ${ms(median(decodeRuns))}; ratio ${(median(viewerWarm) / median(decodeRuns)).toFixed(2)}x`)
} finally {
  await program.stop()
  await service.stop()
}
