// Which messages show the voice part of a bubble: a sent note, one still uploading, and one that
// failed before its audio reached the service.
import type { ChatMessage } from '@/stores/chat/messageModel'

export function showsVoicePart(m: Pick<ChatMessage, 'voice_url' | 'status'> & { voice_duration?: number | null }): boolean {
  return !!m.voice_url || ((m.status === 'pending' || m.status === 'failed') && m.voice_duration != null)
}
