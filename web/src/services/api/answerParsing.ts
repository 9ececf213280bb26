// Reading a 2xx answer: nothing for 204 or an empty body, else JSON, else a short, readable failure.

const SNIPPET_LENGTH = 40

export function invalidAnswer(status: number, text: string): Error {
  const snippet = text.slice(0, SNIPPET_LENGTH).replace(/\s+/g, ' ')
  return new Error(`Invalid JSON response (status ${status}, ${text.length}B): ${snippet}`)
}

export async function parseAnswer<T>(response: Response): Promise<T> {
  if (response.status === 204) return null as T
  const text = await response.text()
  if (!text) return null as T
  try {
    return JSON.parse(text) as T
  } catch {
    throw invalidAnswer(response.status, text)
  }
}
