// The attachment sender bound to the app: the chat store, the upload helpers and the toast.
import { notify } from '@/components/shell/toast'
import { readVideoDuration } from '@/components/attachments/videoMetadata'
import { compressVideo, grabPosterFrame, placeholderFromUrl, prepareImage } from '@/services/upload'
import { useChatStore } from '@/stores/chat/chatStore'
import { useChannelsStore } from '@/stores/channels'
import { attachmentSender, type SenderDeps } from './attachmentSender'
import { directDraft } from './directDraft'

type Translate = (key: string, params: Record<string, unknown>, plural: number) => string

export function appSenderDeps(t: Translate): SenderDeps {
  const chat = useChatStore()
  return {
    chat,
    media: { prepareImage, grabPosterFrame, placeholderFromUrl, compressVideo, readVideoDuration },
    notify: (key, params = {}) => notify(t(key, params, typeof params.count === 'number' ? params.count : 1), 'error'),
    notifyText: (text) => notify(text, 'error'),
  }
}

/** A screen's sender; a drafted direct message is created before its first attachment goes. */
export function appAttachmentSender(t: Translate, threadRootId?: () => string | null | undefined) {
  const materializeDraft = directDraft(useChannelsStore(), (key) => notify(t(key, {}, 1), 'error'))
  return attachmentSender({ threadRootId, materializeDraft }, appSenderDeps(t))
}
