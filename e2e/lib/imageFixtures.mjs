// Real image files for the transfer tests: a PNG with a transparent area, a large JPEG photo of
// noise, and an animated GIF, made with GStreamer and a small GIF writer.
import { execFile } from 'node:child_process'
import { writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { promisify } from 'node:util'

const run = promisify(execFile)

function gst(...pipeline) {
  return run('gst-launch-1.0', ['-q', ...pipeline.flatMap((p) => p.split(' '))])
}

/** An animated GIF of noise frames, its codes stored without compression (a clear code every 254). */
export function animatedGif(width, height, frames) {
  const out = [Buffer.from('GIF89a')]
  const u16 = (n) => Buffer.from([n & 0xff, n >> 8])
  out.push(u16(width), u16(height), Buffer.from([0xf7, 0, 0]))
  const palette = Buffer.alloc(768)
  for (let i = 0; i < 256; i++) palette.set([i, (i * 7) & 0xff, 255 - i], i * 3)
  out.push(palette)
  out.push(Buffer.from([0x21, 0xff, 0x0b]), Buffer.from('NETSCAPE2.0'), Buffer.from([3, 1, 0, 0, 0]))
  let seed = 12345
  for (let f = 0; f < frames; f++) {
    out.push(Buffer.from([0x21, 0xf9, 4, 0, 10, 0, 0, 0]), Buffer.from([0x2c]), u16(0), u16(0), u16(width), u16(height), Buffer.from([0, 8]))
    const bytes = []
    let acc = 0
    let bits = 0
    const emit = (code) => {
      acc |= code << bits
      bits += 9
      while (bits >= 8) {
        bytes.push(acc & 0xff)
        acc >>= 8
        bits -= 8
      }
    }
    emit(256)
    let sinceClear = 0
    for (let i = 0; i < width * height; i++) {
      if (sinceClear === 254) {
        emit(256)
        sinceClear = 0
      }
      seed = (seed * 1103515245 + 12345) & 0x7fffffff
      emit((seed >> 16) & 0xff)
      sinceClear++
    }
    emit(257)
    if (bits > 0) bytes.push(acc & 0xff)
    for (let at = 0; at < bytes.length; at += 255) {
      const block = bytes.slice(at, at + 255)
      out.push(Buffer.from([block.length]), Buffer.from(block))
    }
    out.push(Buffer.from([0]))
  }
  out.push(Buffer.from([0x3b]))
  return Buffer.concat(out)
}

export async function makeImageFixtures(dir) {
  await Promise.all([
    // Noise with every pixel fully transparent: drawn on black it would come out black.
    gst(`videotestsrc num-buffers=1 pattern=snow ! video/x-raw,width=1600,height=1200 ! alpha alpha=0.0 ! videoconvert ! video/x-raw,format=RGBA ! pngenc ! filesink location=${join(dir, 'transparent.png')}`),
    gst(`videotestsrc num-buffers=1 pattern=snow ! video/x-raw,width=4000,height=3000 ! videoconvert ! jpegenc quality=95 ! filesink location=${join(dir, 'large.jpg')}`),
  ])
  writeFileSync(join(dir, 'animated.gif'), animatedGif(700, 700, 2))
}
