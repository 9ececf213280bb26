// Reads what a test needs of a JPEG file without decoding it: that it is one whole image, its
// size, and whether its coding is baseline.
export function jpegInfo(bytes) {
  const b = Uint8Array.from(bytes)
  if (b.length < 4 || b[0] !== 0xff || b[1] !== 0xd8) throw new Error('no JPEG start marker')
  if (b[b.length - 2] !== 0xff || b[b.length - 1] !== 0xd9) throw new Error('no JPEG end marker')
  let at = 2
  while (at + 4 <= b.length) {
    if (b[at] !== 0xff) throw new Error(`no marker at ${at}`)
    const marker = b[at + 1]
    const length = (b[at + 2] << 8) | b[at + 3]
    // Start-of-frame markers; C4, C8 and CC share the range but are something else.
    if (marker >= 0xc0 && marker <= 0xcf && ![0xc4, 0xc8, 0xcc].includes(marker)) {
      if (at + 9 > b.length) break
      return {
        height: (b[at + 5] << 8) | b[at + 6],
        width: (b[at + 7] << 8) | b[at + 8],
        baseline: marker === 0xc0,
      }
    }
    at += 2 + length
  }
  throw new Error('no JPEG frame header')
}
