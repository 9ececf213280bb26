// Scroll positions per conversation, living as long as the list.
export interface SavedPosition {
  offset: number
  nearBottom: boolean
}

export function useSavedPositions() {
  const saved = new Map<string, SavedPosition>()
  return {
    save: (key: string, offset: number, nearBottom: boolean) => void saved.set(key, { offset, nearBottom }),
    get: (key: string) => saved.get(key),
  }
}
