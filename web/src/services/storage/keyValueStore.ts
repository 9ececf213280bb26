// String preferences: an in-memory copy in front of the web view's local storage. The copy keeps a
// value served for the rest of the run even when local storage refuses the write.

const memory = new Map<string, string>()

function storage(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage
  } catch {
    return null
  }
}

export async function getPref(key: string): Promise<string | null> {
  const held = memory.get(key)
  if (held !== undefined) return held
  try {
    return storage()?.getItem(key) ?? null
  } catch {
    return null
  }
}

export async function setPref(key: string, value: string): Promise<void> {
  memory.set(key, value)
  const store = storage()
  if (!store) throw new Error(`local storage unavailable for ${key}`)
  store.setItem(key, value)
}

export async function removePref(key: string): Promise<void> {
  memory.delete(key)
  storage()?.removeItem(key)
}

export async function clearPrefs(): Promise<void> {
  memory.clear()
  storage()?.clear()
}

export const keyValueStore = { getPref, setPref, removePref, clearPrefs }

/** Stored lists and records that do not parse read as empty. */
export function parseStoredList<T = unknown>(text: string | null): T[] {
  if (!text) return []
  try {
    const value: unknown = JSON.parse(text)
    return Array.isArray(value) ? (value as T[]) : []
  } catch {
    return []
  }
}

export function parseStoredRecord<T = unknown>(text: string | null): Record<string, T> {
  if (!text) return {}
  try {
    const value: unknown = JSON.parse(text)
    return value && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, T>) : {}
  } catch {
    return {}
  }
}
