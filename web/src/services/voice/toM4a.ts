// The desktop converts a recording to AAC in an M4A file natively before it is uploaded.
import { invoke } from '@/services/platform/bridge'

export type RawInvoke = (cmd: string, body: Uint8Array) => Promise<unknown>

const invokeRaw: RawInvoke = (cmd, body) => invoke(cmd, body)

/** A recording the desktop converts: anything not already declared as AAC audio. */
export function needsConversion(mimeType: string): boolean {
  const type = mimeType.toLowerCase()
  return !type.includes('mp4') || !type.includes('mp4a')
}

/** The recording as M4A; on any failure (an empty answer too) the recording as it was. */
export async function toM4a(blob: Blob, call: RawInvoke = invokeRaw): Promise<Blob> {
  try {
    if (blob.size === 0) return blob
    const began = performance.now()
    const answer = await call('voice_to_m4a', new Uint8Array(await blob.arrayBuffer()))
    const bytes = answer instanceof Uint8Array ? answer : answer instanceof ArrayBuffer ? new Uint8Array(answer) : null
    if (!bytes || bytes.byteLength === 0) return blob
    console.info(`[voice] converted ${blob.size} bytes to ${bytes.byteLength} bytes of m4a in ${Math.round(performance.now() - began)} ms`)
    return new Blob([bytes as Uint8Array<ArrayBuffer>], { type: 'audio/mp4' })
  } catch (error) {
    console.warn('[voice] conversion to m4a failed, keeping the recording', String(error))
    return blob
  }
}
