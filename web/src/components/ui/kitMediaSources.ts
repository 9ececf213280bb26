import { computed, toValue, type MaybeRefOrGetter, type Ref } from 'vue'

// The download cache and the placeholder decoder live in their own layers; they plug in here.
// Without a cache the picture's own address is used, as on the plain web.

export interface CachedFileOptions {
  kind: 'thumbnail' | 'media' | 'file'
  priority: 'low' | 'normal' | 'high'
}

export type CachedFileSource = (url: MaybeRefOrGetter<string | null | undefined>, options: CachedFileOptions) => Ref<string | null>
export type PlaceholderSource = (hash: string) => string | null

let cachedFileSource: CachedFileSource | null = null
let placeholderSource: PlaceholderSource | null = null

export function registerCachedFileSource(source: CachedFileSource): void {
  cachedFileSource = source
}

export function registerPlaceholderSource(source: PlaceholderSource): void {
  placeholderSource = source
}

export function useCachedPicture(url: MaybeRefOrGetter<string | null | undefined>, options: CachedFileOptions): Ref<string | null> {
  if (cachedFileSource) return cachedFileSource(url, options)
  return computed(() => toValue(url) || null)
}

export function placeholderFor(hash: string | null | undefined): string | null {
  if (!hash || !placeholderSource) return null
  return placeholderSource(hash)
}
