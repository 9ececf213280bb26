// What the voice-note store uses as the app has it: the recorder, the chat and channel stores, the
// socket, the upload service, the download cache and the activity signals.
import { adoptLocalFile } from '@/services/download/downloads'
import { uploadVoice } from '@/services/upload'
import { createVoiceRecorder } from '@/services/voice/voiceRecorder'
import { startSending, startVoicing, stopSending, stopVoicing } from '@/stores/activitySignals'
import { useChannelsStore } from '@/stores/channels'
import { useChatStore } from '@/stores/chat/chatStore'
import { newLocalId } from '@/stores/chat/messageModel'
import type { ChatVoiceDeps } from './chatVoice'

export function productionVoiceDeps(): ChatVoiceDeps {
  const chat = () => useChatStore()
  const channels = () => useChannelsStore()
  return {
    makeRecorder: createVoiceRecorder,
    teamId: () => chat().teamId,
    socketOpen: () => chat().connection === 'online',
    activeChannelId: () => channels().activeChannelId,
    viewingThreadId: () => chat().viewingThreadId,
    isDraftDirect: () => channels().isDraftDirect,
    ensureActiveChannel: () => channels().ensureActiveChannel(),
    newId: () => newLocalId(),
    addPendingVoice: (id, seconds, waveform, channelId, rootId) => chat().addPendingVoice(id, seconds, waveform, channelId, rootId),
    voicePlace: (id) => chat().voicePlace(id),
    setVoiceStatus: (id, status) => chat().setVoiceStatus(id, status),
    discardMessage: (id) => chat().discardLocal(id),
    sendVoiceFrame: (id, voice) => chat().sendVoiceFrame(id, voice),
    get uploadProgress() {
      return chat().uploadProgress
    },
    upload: (team, file, seconds, fileName, onProgress) => uploadVoice(team, file, seconds, onProgress, undefined, { fileName }),
    adopt: (url, file, name, mimeType) => adoptLocalFile(url, file, { name, mimeType, kind: 'voice' }),
    startVoicing,
    stopVoicing,
    startSending,
    stopSending,
    later: (ms, run) => void setTimeout(run, ms),
  }
}
