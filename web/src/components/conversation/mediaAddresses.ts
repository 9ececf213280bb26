// Each page of history comes with freshly signed addresses for the same stored files. The engine
// fetches, decodes and keeps every distinct address on its own, so the list shows one file under
// one address: the first signed address seen for it, for as long as that address is still valid.
import { cacheKey } from '@/services/download/cacheNaming'
import { isPresignedExpired } from '@/services/upload/presignedExpiry'

export const REMEMBERED_ADDRESSES = 2000

export interface MediaAddresses {
  /** The address to load for this one: an earlier, still valid address of the same file, else itself. */
  settle(url: string): string
}

export function createMediaAddresses(limit = REMEMBERED_ADDRESSES, now: () => number = Date.now): MediaAddresses {
  // Insertion order: when full, the file seen longest ago is forgotten first.
  const byFile = new Map<string, string>()
  return {
    settle(url) {
      const key = cacheKey(url)
      const known = byFile.get(key)
      if (known !== undefined && (known === url || !isPresignedExpired(known, now()))) return known
      // A fresh address replaces an expired one; an expired newcomer is not worth keeping either.
      if (isPresignedExpired(url, now())) {
        if (known !== undefined) byFile.delete(key)
        return url
      }
      byFile.delete(key)
      byFile.set(key, url)
      if (byFile.size > limit) byFile.delete(byFile.keys().next().value as string)
      return url
    },
  }
}

const shared = createMediaAddresses()

export function settledMediaAddress(url: string): string {
  return shared.settle(url)
}
