// The board backgrounds: six gradients and six landscape photos, and how a board's background is drawn.
import type { CSSProperties } from 'vue'
import { isLightPlaceholder } from '@/services/upload'
import alpine from '@/assets/boards/alpine.webp'
import coast from '@/assets/boards/coast.webp'
import fjord from '@/assets/boards/fjord.webp'
import highlands from '@/assets/boards/highlands.webp'
import valley from '@/assets/boards/valley.webp'
import waterfall from '@/assets/boards/waterfall.webp'
import type { BackgroundImage } from '@/stores/boards/boardRecords'

export interface BackgroundPreset {
  slug: string
  image: string
  photo: boolean
}

const gradient = (slug: string, from: string, to: string): BackgroundPreset => ({
  slug,
  image: `linear-gradient(135deg, ${from}, ${to})`,
  photo: false,
})
const photo = (slug: string, asset: string): BackgroundPreset => ({ slug, image: `url("${asset}")`, photo: true })

export const backgroundPresets: readonly BackgroundPreset[] = [
  gradient('ocean', '#0b3d91', '#1e88e5'),
  gradient('sunset', '#d7263d', '#ff9a3c'),
  gradient('forest', '#0f5132', '#43a047'),
  gradient('grape', '#4a148c', '#8e44ad'),
  gradient('rose', '#b24592', '#f15f79'),
  gradient('slate', '#2c3e50', '#4b6584'),
  photo('fjord', fjord),
  photo('highlands', highlands),
  photo('alpine', alpine),
  photo('waterfall', waterfall),
  photo('valley', valley),
  photo('coast', coast),
]

const presetBySlug = new Map(backgroundPresets.map((p) => [p.slug, p]))
export const presetOf = (slug: string | null | undefined) => (slug ? presetBySlug.get(slug) : undefined)

export interface HasBackground {
  background_preset?: string | null
  background_image?: BackgroundImage | null
}

export type BackgroundStyle = Pick<CSSProperties, 'backgroundImage' | 'backgroundSize' | 'backgroundPosition'>

// Characters that could end the url() token are percent-encoded, so an address from outside stays one
// value; the style is set as an object, never spliced into a style attribute.
const cssUrl = (url: string) => `url("${url.replace(/["'\\()\s]/g, (c) => `%${c.charCodeAt(0).toString(16).padStart(2, '0').toUpperCase()}`)}")`

export function backgroundStyle(
  board: HasBackground | null | undefined,
  options: { thumbnail?: boolean; resolve?: (url: string) => string | undefined } = {},
): BackgroundStyle | undefined {
  const image = board?.background_image
  if (image) {
    const url = (options.thumbnail && image.thumbnail_url) || image.url
    if (!url) return undefined
    return { backgroundImage: cssUrl(options.resolve?.(url) ?? url), backgroundSize: 'cover', backgroundPosition: 'center' }
  }
  const preset = presetOf(board?.background_preset)
  return preset ? { backgroundImage: preset.image, backgroundSize: 'cover', backgroundPosition: 'center' } : undefined
}

export function headerTint(board: HasBackground | null | undefined): 'light' | 'dark' | null {
  const image = board?.background_image
  if (image) return isLightPlaceholder(image.blur_hash) ? 'light' : 'dark'
  return presetOf(board?.background_preset) ? 'dark' : null
}
