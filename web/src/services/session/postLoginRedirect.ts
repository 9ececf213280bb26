// The address a signed-out user asked for; lives for the page, taken once by the sign-in screen.

let remembered: string | null = null

export function rememberRedirect(path: string): void {
  remembered = path || null
}

export function takeRedirect(): string | null {
  const path = remembered
  remembered = null
  return path
}

export function clearRedirect(): void {
  remembered = null
}
