// The chat store's side of sending a voice note: the pending message's status while its recording
// uploads, and the voice frame once the service holds the audio.
import type { ChatContext } from './chatContext'
import type { Sending } from './sending'

export function createVoiceMessages(ctx: ChatContext, sending: Sending) {
  const { deps } = ctx

  /** The channel and thread a pending voice note was put in; null once it is gone. */
  function placeOf(id: string): { channelId: string; threadRootId?: string } | null {
    const m = sending.localCopies(id)[0]
    if (!m) return null
    return { channelId: String(m.channel_id ?? ''), threadRootId: m.thread_root_id ?? undefined }
  }

  function setVoiceStatus(id: string, status: 'pending' | 'failed'): void {
    for (const m of sending.localCopies(id)) if (m.status !== 'sent') m.status = status
  }

  /** Sends the voice frame for the pending message `id`; false when that message is gone. */
  function sendVoiceFrame(id: string, voice: { url: string; duration: number; waveform: number[] }): boolean {
    const copies = sending.localCopies(id)
    const m = copies[0]
    if (!m) return false
    for (const copy of copies) Object.assign(copy, { voice_url: voice.url, voice_duration: voice.duration })
    const reply = m.reply_to_id ?? undefined
    const payload: Record<string, unknown> = {
      channel_id: m.channel_id,
      content: '',
      voice_url: voice.url,
      voice_duration: voice.duration,
      voice_waveform: voice.waveform,
      sender_lang: deps.peers.translationLanguage(),
      temp_id: id,
    }
    if (reply) Object.assign(payload, { reply_to_id: reply, quote: !m.thread_root_id })
    deps.socket.sendOrQueue({ type: 'send_message', payload })
    return true
  }

  return { placeOf, setVoiceStatus, sendVoiceFrame }
}
