// Tiny placeholder hashes of images, shown blurred until the real image arrives.
import { rgbaToThumbHash, thumbHashToAverageRGBA, thumbHashToDataURL } from 'thumbhash'
import { fitWithin } from './imageCanvas'

const HASH_SIDE = 64
const MIN_HASH_BYTES = 17
const DECODED_KEPT = 200
const decoded = new Map<string, string>()

function toBase64(bytes: Uint8Array): string {
  let binary = ''
  for (const byte of bytes) binary += String.fromCharCode(byte)
  return btoa(binary)
}

function fromBase64(text: string): Uint8Array | null {
  try {
    const binary = atob(text)
    const bytes = new Uint8Array(binary.length)
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i)
    return bytes
  } catch {
    return null
  }
}

export function placeholderFromImage(image: HTMLImageElement | ImageBitmap): string | undefined {
  try {
    const width = 'naturalWidth' in image ? image.naturalWidth : image.width
    const height = 'naturalHeight' in image ? image.naturalHeight : image.height
    if (!width || !height) return undefined
    const size = fitWithin(width, height, HASH_SIDE, HASH_SIDE)
    const w = Math.max(1, Math.round(size.width))
    const h = Math.max(1, Math.round(size.height))
    const canvas = document.createElement('canvas')
    canvas.width = w
    canvas.height = h
    const context = canvas.getContext('2d')
    if (!context) return undefined
    context.drawImage(image, 0, 0, w, h)
    const pixels = context.getImageData(0, 0, w, h).data
    return toBase64(rgbaToThumbHash(w, h, pixels))
  } catch {
    return undefined
  }
}

export async function placeholderFromUrl(url: string | null | undefined): Promise<string | undefined> {
  if (!url) return undefined
  try {
    const image = new Image()
    image.crossOrigin = 'anonymous'
    await new Promise<void>((resolve, reject) => {
      image.onload = () => resolve()
      image.onerror = () => reject(new Error('image load failed'))
      image.src = url
    })
    return placeholderFromImage(image)
  } catch {
    return undefined
  }
}

export function placeholderDataUrl(hash: string | null | undefined): string | undefined {
  if (!hash) return undefined
  const cached = decoded.get(hash)
  if (cached) return cached
  const bytes = fromBase64(hash)
  if (!bytes || bytes.length < MIN_HASH_BYTES) return undefined
  try {
    const url = thumbHashToDataURL(bytes)
    if (decoded.size >= DECODED_KEPT) decoded.delete(decoded.keys().next().value!)
    decoded.set(hash, url)
    return url
  } catch {
    return undefined
  }
}

const linear = (c: number) => (c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4)

export function isLightPlaceholder(hash: string | null | undefined): boolean | undefined {
  if (!hash) return undefined
  const bytes = fromBase64(hash)
  if (!bytes || bytes.length < MIN_HASH_BYTES) return undefined
  try {
    const { r, g, b } = thumbHashToAverageRGBA(bytes)
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b) > 0.5
  } catch {
    return undefined
  }
}
