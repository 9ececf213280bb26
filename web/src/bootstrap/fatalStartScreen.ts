// Built from plain elements and text nodes: the error text may carry markup from a service answer.

function errorText(error: unknown): string {
  if (error instanceof Error) return `${error.message}\n\n${error.stack ?? ''}`
  return String(error)
}

export function showFatalStartScreen(error: unknown, doc: Document = document): void {
  const host = doc.getElementById('app')
  if (!host) return

  const block = doc.createElement('div')
  Object.assign(block.style, {
    padding: '24px',
    fontFamily: 'system-ui, sans-serif',
    color: '#e5e7eb',
    background: '#1b1f28',
    minHeight: '100vh',
    boxSizing: 'border-box',
  })

  const heading = doc.createElement('h1')
  heading.textContent = 'Halvoren failed to start'
  Object.assign(heading.style, { font: '600 18px/1.4 system-ui, sans-serif', margin: '0 0 12px' })

  const details = doc.createElement('pre')
  details.textContent = errorText(error)
  Object.assign(details.style, {
    whiteSpace: 'pre-wrap',
    overflowWrap: 'break-word',
    wordBreak: 'break-word',
    font: '13px/1.5 ui-monospace, monospace',
    color: '#9ca3af',
    margin: '0',
  })

  block.append(heading, details)
  host.replaceChildren(block)
}
