// A TCP proxy between the program and the chat service that the test steers, as a bad network
// would behave: `stall` holds the bytes of the connections it carries in both directions without
// closing anything (a dead route), `resume` lets them through again, `reset` ends them with a TCP
// reset and drops what was held, `halfClose` ends the direction towards the service only.
import net from 'node:net'

export async function startTcpProxy(target) {
  const { hostname, port } = new URL(target)
  const links = new Set()
  // While set, connections opened now stall too: the whole route is down, not one flow.
  let routeDown = false

  function forward(from, to, link) {
    from.on('data', (chunk) => {
      if (link.stalled) link.held.push([to, chunk])
      else to.write(chunk)
    })
  }

  const server = net.createServer((client) => {
    const upstream = net.connect(Number(port), hostname)
    const link = { client, upstream, stalled: routeDown, held: [] }
    links.add(link)
    forward(client, upstream, link)
    forward(upstream, client, link)
    const end = () => {
      links.delete(link)
      client.destroy()
      upstream.destroy()
    }
    client.on('error', end)
    upstream.on('error', end)
    client.on('close', end)
    upstream.on('close', end)
    // A FIN is passed on as a FIN, so the far side sees a half-closed connection.
    client.on('end', () => upstream.end())
    upstream.on('end', () => client.end())
  })
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve))

  return {
    url: `http://127.0.0.1:${server.address().port}`,
    /** Connections carried now. */
    count: () => links.size,
    /** Holds every connection carried now; `{ route: true }` holds those opened later too. */
    stall({ route = false } = {}) {
      routeDown = route
      for (const link of links) link.stalled = true
    },
    resume() {
      routeDown = false
      for (const link of links) {
        link.stalled = false
        for (const [to, chunk] of link.held.splice(0)) to.write(chunk)
      }
    },
    /** Ends every connection with a reset; what was held is lost, as on a broken route. */
    reset() {
      routeDown = false
      for (const link of [...links]) {
        link.held = []
        links.delete(link)
        link.client.resetAndDestroy()
        link.upstream.resetAndDestroy()
      }
    },
    /** The program's side stops sending: the service sees a FIN, the program's side stays open. */
    halfClose() {
      for (const link of links) link.upstream.end()
    },
    async stop() {
      this.reset()
      await new Promise((resolve) => server.close(resolve))
    },
  }
}
