// Test-only: the part of XMLHttpRequest the uploader uses, over Node's HTTP client, so upload code
// runs against a real server. Counts the requests in flight.
import { request as httpRequest, type ClientRequest } from 'node:http'

export const xhrStats = { inFlight: 0, maxInFlight: 0, sent: [] as Array<{ method: string; url: string; headers: Record<string, string> }> }

export class NodeXhr {
  status = 0
  responseText = ''
  readonly upload = new EventTarget()
  onload: (() => void) | null = null
  onerror: (() => void) | null = null
  onabort: (() => void) | null = null
  ontimeout: (() => void) | null = null
  private method = 'GET'
  private url = ''
  private headers: Record<string, string> = {}
  private request: ClientRequest | null = null
  private done = false

  open(method: string, url: string) {
    this.method = method
    this.url = url
  }

  setRequestHeader(name: string, value: string) {
    this.headers[name] = value
  }

  private finish(then: (() => void) | null) {
    if (this.done) return
    this.done = true
    xhrStats.inFlight--
    then?.()
  }

  async send(body: Blob | FormData | string | null) {
    xhrStats.inFlight++
    xhrStats.maxInFlight = Math.max(xhrStats.maxInFlight, xhrStats.inFlight)
    xhrStats.sent.push({ method: this.method, url: this.url, headers: { ...this.headers } })
    let bytes: Buffer
    if (body instanceof FormData) {
      // The form's own encoding, boundary included, as a browser would send it.
      const encoded = new Response(body)
      this.headers['Content-Type'] = encoded.headers.get('content-type')!
      bytes = Buffer.from(await encoded.arrayBuffer())
    } else {
      bytes = body === null ? Buffer.alloc(0) : typeof body === 'string' ? Buffer.from(body) : Buffer.from(new Uint8Array(await body.arrayBuffer()))
    }
    if (this.done) return
    const request = httpRequest(this.url, { method: this.method, headers: { ...this.headers, 'Content-Length': bytes.length } }, (response) => {
      const chunks: Buffer[] = []
      response.on('data', (c: Buffer) => chunks.push(c))
      response.on('end', () => {
        this.status = response.statusCode ?? 0
        this.responseText = Buffer.concat(chunks).toString('utf8')
        this.finish(this.onload)
      })
      response.on('error', () => this.finish(this.onerror))
    })
    this.request = request
    request.on('error', () => this.finish(this.onerror))
    const total = bytes.length
    const step = 16384
    for (let at = 0; at < total; at += step) request.write(bytes.subarray(at, at + step))
    request.end(() => {
      const event = Object.assign(new Event('progress'), { loaded: total, total, lengthComputable: true })
      this.upload.dispatchEvent(event)
    })
  }

  abort() {
    this.request?.destroy()
    this.finish(this.onabort)
  }
}
