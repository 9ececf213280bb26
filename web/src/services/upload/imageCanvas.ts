// Decoding an image file and drawing it smaller: shared by image preparation and placeholders.

export interface Decoded {
  source: CanvasImageSource
  width: number
  height: number
  release(): void
}

/** The file decoded with its orientation applied; null when the engine cannot decode it. */
export async function decodeImage(file: Blob): Promise<Decoded | null> {
  if (typeof createImageBitmap === 'function') {
    try {
      const bitmap = await createImageBitmap(file, { imageOrientation: 'from-image' })
      return { source: bitmap, width: bitmap.width, height: bitmap.height, release: () => bitmap.close() }
    } catch {
      // Some engines refuse options or formats here that an image element still reads.
    }
  }
  const url = URL.createObjectURL(file)
  try {
    const image = new Image()
    await new Promise<void>((resolve, reject) => {
      image.onload = () => resolve()
      image.onerror = () => reject(new Error('image decode failed'))
      image.src = url
    })
    if (!image.naturalWidth || !image.naturalHeight) return null
    return { source: image, width: image.naturalWidth, height: image.naturalHeight, release: () => undefined }
  } catch {
    return null
  } finally {
    URL.revokeObjectURL(url)
  }
}

/** `width` x `height` scaled down to fit the box, or unchanged when it fits. */
export function fitWithin(width: number, height: number, boxWidth: number, boxHeight: number): { width: number; height: number } {
  if (width <= boxWidth && height <= boxHeight) return { width, height }
  const scale = Math.min(boxWidth / width, boxHeight / height)
  return { width: Math.round(width * scale), height: Math.round(height * scale) }
}

/**
 * The image drawn at `width` x `height` on white and encoded as JPEG: a transparent area would
 * otherwise come out black. Null without a canvas context or encoder.
 */
export async function drawAsJpeg(image: Decoded, width: number, height: number, quality: number): Promise<Blob | null> {
  const canvas = document.createElement('canvas')
  canvas.width = Math.max(1, width)
  canvas.height = Math.max(1, height)
  const context = canvas.getContext('2d')
  if (!context) return null
  context.fillStyle = '#ffffff'
  context.fillRect(0, 0, canvas.width, canvas.height)
  context.drawImage(image.source, 0, 0, canvas.width, canvas.height)
  return new Promise((resolve) => {
    try {
      canvas.toBlob((blob) => resolve(blob), 'image/jpeg', quality)
    } catch {
      resolve(null)
    }
  })
}
