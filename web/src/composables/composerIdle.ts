// Files may be dropped on a conversation only while nothing else holds the composer: no sheet with
// chosen files or a video, and no voice note being recorded. Both conversation screens ask this.
import type { Ref } from 'vue'

interface Holders {
  voice: { isRecording: boolean }
  attachments: { pendingFiles: Ref<readonly unknown[]>; pendingWebVideo: Ref<unknown> }
}

export function composerIdle({ voice, attachments }: Holders): boolean {
  return !voice.isRecording && attachments.pendingFiles.value.length === 0 && !attachments.pendingWebVideo.value
}
