// One picture message of the desktop leg's frames channel: [key length n][n bytes of UTF-8 key][JPEG].

export interface TileFrame {
  key: string
  jpeg: Uint8Array
}

const strictUtf8 = new TextDecoder('utf-8', { fatal: true })

/** The frame, or null when the message is short, its image empty or its key not UTF-8. */
export function decodeTileFrame(message: Uint8Array): TileFrame | null {
  if (message.length < 1) return null
  const keyEnd = 1 + message[0]
  if (message.length <= keyEnd) return null
  let key: string
  try {
    key = strictUtf8.decode(message.subarray(1, keyEnd))
  } catch {
    return null
  }
  return { key, jpeg: message.subarray(keyEnd) }
}

/** The key of a participant's screen share tile. */
export const screenKey = (key: string) => `${key}#screen`
