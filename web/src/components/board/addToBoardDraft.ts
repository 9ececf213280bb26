// What a new card made from a chat message starts with: the message's preview as title and its
// pictures stored in this team as attachments.
import type { AttachmentView } from '@/components/conversation/attachmentList'
import { ATTACHMENT_MAX, clipCodePoints, TITLE_MAX } from '@/stores/boards/boardRules'
import type { Attachment } from '@/stores/boards/boardRecords'
import { isImageType } from '@/utils/text/fileKinds'
import { isTeamFileUrl } from './teamFiles'

export const draftTitle = (preview: string) => clipCodePoints(preview, TITLE_MAX)

export function draftAttachments(attachments: readonly AttachmentView[], team: string): Attachment[] {
  return attachments
    .filter((a) => isImageType(a.mime_type) && isTeamFileUrl(a.url, team))
    .slice(0, ATTACHMENT_MAX)
    .map((a) => ({
      url: a.url,
      name: a.name,
      size: a.size,
      mime_type: a.mime_type,
      thumbnail_url: a.thumbnail_url ?? null,
      width: a.width ?? null,
      height: a.height ?? null,
      blur_hash: a.blur_hash ?? null,
    }))
}
