// Channel and message ids from the address, taken only when they are canonical ids, so nothing
// else from a link can reach a request path.
const CANONICAL_ID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i

export function canonicalId(value: unknown): string {
  const text = Array.isArray(value) ? value[0] : value
  return typeof text === 'string' && CANONICAL_ID.test(text) ? text : ''
}

export interface RouteTarget {
  channel: string
  message: string
}

export function routeTarget(params: Record<string, unknown>, query: Record<string, unknown>): RouteTarget {
  return { channel: canonicalId(params.channelId), message: canonicalId(query.message) }
}
