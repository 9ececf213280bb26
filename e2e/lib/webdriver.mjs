// A small W3C WebDriver client: just the commands our tests use.
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf'
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms))

export class WebDriverError extends Error {}

/** A mouse press at (x, y) held for holdMs, then moved by each [dx, dy] in turn before it lets go. */
export const heldPress = (x, y, holdMs, moves = []) => [
  {
    type: 'pointer',
    id: 'mouse',
    parameters: { pointerType: 'mouse' },
    actions: [
      { type: 'pointerMove', duration: 0, x, y },
      { type: 'pointerDown', button: 0 },
      { type: 'pause', duration: holdMs },
      ...moves.map(([dx, dy]) => ({ type: 'pointerMove', duration: 100, x: x + dx, y: y + dy })),
      { type: 'pointerUp', button: 0 },
    ],
  },
]

export class Session {
  constructor(base, id) {
    this.base = base
    this.id = id
  }

  static async create(base, capabilities) {
    const value = await request(base, 'POST', '/session', { capabilities: { alwaysMatch: capabilities } })
    return new Session(base, value.sessionId)
  }

  cmd(method, path, body) {
    return request(this.base, method, `/session/${this.id}${path}`, body)
  }

  execute(script, ...args) {
    return this.cmd('POST', '/execute/sync', { script, args })
  }

  // The script's last argument is the callback that ends it.
  executeAsync(script, ...args) {
    return this.cmd('POST', '/execute/async', { script, args })
  }

  title() {
    return this.cmd('GET', '/title')
  }

  url() {
    return this.cmd('GET', '/url')
  }

  navigate(url) {
    return this.cmd('POST', '/url', { url })
  }

  async find(css) {
    const value = await this.cmd('POST', '/element', { using: 'css selector', value: css })
    return value[ELEMENT]
  }

  click(element) {
    return this.cmd('POST', `/element/${element}/click`, {})
  }

  elementText(element) {
    return this.cmd('GET', `/element/${element}/text`)
  }

  sendKeys(element, text) {
    return this.cmd('POST', `/element/${element}/value`, { text })
  }

  // W3C input actions (pointer presses, moves and pauses), then their release.
  async actions(list) {
    await this.cmd('POST', '/actions', { actions: list })
    await this.cmd('DELETE', '/actions')
  }

  // Without GL compositing (no GPU) the engine sends a screenshot with its next paint, and an idle
  // page paints nothing: an invisible outline is toggled until the picture comes.
  async screenshot() {
    const shot = this.cmd('GET', '/screenshot')
    const settled = shot.then(() => true, () => true)
    const poke = 'document.body.style.outline = document.body.style.outline ? "" : "1px solid transparent"'
    while (!(await Promise.race([settled, sleep(150).then(() => false)]))) await this.execute(poke)
    await this.execute('document.body.style.outline = ""')
    return Buffer.from(await shot, 'base64')
  }

  windowRect() {
    return this.cmd('GET', '/window/rect')
  }

  setTimeouts(t) {
    return this.cmd('POST', '/timeouts', t)
  }

  end() {
    return request(this.base, 'DELETE', `/session/${this.id}`)
  }

  // Polls fn until it answers a truthy value.
  async waitFor(fn, { timeout = 10000, interval = 100, what = 'condition' } = {}) {
    const until = Date.now() + timeout
    let last
    while (Date.now() < until) {
      try {
        last = await fn()
        if (last) return last
      } catch (e) {
        last = e
      }
      await new Promise((r) => setTimeout(r, interval))
    }
    throw new WebDriverError(`timed out waiting for ${what}: ${last instanceof Error ? last.message : JSON.stringify(last)}`)
  }
}

async function request(base, method, path, body) {
  const res = await fetch(base + path, {
    method,
    headers: body ? { 'content-type': 'application/json' } : undefined,
    body: body ? JSON.stringify(body) : undefined,
  })
  const json = await res.json().catch(() => ({}))
  if (!res.ok || (json.value && json.value.error)) {
    const v = json.value ?? {}
    throw new WebDriverError(`${method} ${path}: ${v.error ?? res.status}: ${v.message ?? ''}`)
  }
  return json.value
}
