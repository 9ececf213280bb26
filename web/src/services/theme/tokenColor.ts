const HEX = /^#([0-9a-f]{3,4}|[0-9a-f]{6}|[0-9a-f]{8})$/i
const NUM = '(-?(?:\\d+\\.?\\d*|\\.\\d+))'
const RGB = new RegExp(
  `^rgba?\\(\\s*${NUM}\\s*[,\\s]\\s*${NUM}\\s*[,\\s]\\s*${NUM}\\s*(?:[,/]\\s*${NUM}%?\\s*)?\\)$`,
  'i',
)

function channel(value: number): string {
  return Math.min(255, Math.max(0, Math.round(value))).toString(16).padStart(2, '0')
}

/** A hex or rgb()/rgba() colour as lower-case #rrggbb (alpha dropped), or null. */
export function parseCssColor(text: string): string | null {
  const value = text.trim()
  const hex = HEX.exec(value)
  if (hex) {
    const digits = hex[1].toLowerCase()
    if (digits.length <= 4) return `#${digits[0]}${digits[0]}${digits[1]}${digits[1]}${digits[2]}${digits[2]}`
    return `#${digits.slice(0, 6)}`
  }
  const rgb = RGB.exec(value)
  if (rgb) return `#${channel(Number(rgb[1]))}${channel(Number(rgb[2]))}${channel(Number(rgb[3]))}`
  return null
}

/** The current value of the colour token --color-{name} as #rrggbb, or null. */
export function tokenColor(name: string): string | null {
  if (typeof document === 'undefined') return null
  const root = document.documentElement
  const property = `--color-${name}`
  let raw = ''
  try {
    raw = getComputedStyle(root).getPropertyValue(property)
  } catch {
    raw = ''
  }
  if (!raw.trim()) raw = root.style.getPropertyValue(property)
  return raw ? parseCssColor(raw) : null
}
