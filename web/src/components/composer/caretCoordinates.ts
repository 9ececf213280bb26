// Where a text area's caret is, measured on a hidden copy of the area with the same text metrics.
const COPIED = [
  'direction', 'boxSizing', 'width', 'overflowX', 'overflowY',
  'borderTopWidth', 'borderRightWidth', 'borderBottomWidth', 'borderLeftWidth', 'borderStyle',
  'paddingTop', 'paddingRight', 'paddingBottom', 'paddingLeft',
  'fontStyle', 'fontVariant', 'fontWeight', 'fontStretch', 'fontSize', 'fontSizeAdjust', 'lineHeight', 'fontFamily',
  'textAlign', 'textTransform', 'textIndent', 'textDecoration', 'letterSpacing', 'wordSpacing', 'tabSize',
] as const

export function caretPosition(area: HTMLTextAreaElement, offset: number): { top: number; left: number; height: number } {
  const style = getComputedStyle(area)
  const mirror = document.createElement('div')
  const target = mirror.style as unknown as Record<string, string>
  const source = style as unknown as Record<string, string>
  for (const name of COPIED) target[name] = source[name]
  Object.assign(mirror.style, { position: 'absolute', top: '0', left: '-9999px', visibility: 'hidden', whiteSpace: 'pre-wrap', overflowWrap: 'break-word' })
  mirror.textContent = area.value.slice(0, offset)
  const marker = document.createElement('span')
  marker.textContent = area.value.slice(offset) || '.'
  mirror.appendChild(marker)
  document.body.appendChild(mirror)
  try {
    const fontSize = parseFloat(style.fontSize) || 16
    const lineHeight = parseFloat(style.lineHeight)
    return {
      top: marker.offsetTop + (parseFloat(style.borderTopWidth) || 0),
      left: marker.offsetLeft + (parseFloat(style.borderLeftWidth) || 0),
      height: Number.isFinite(lineHeight) ? lineHeight : fontSize * 1.2,
    }
  } finally {
    mirror.remove()
  }
}
