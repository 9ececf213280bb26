// What a click on a file does, and the icon of its kind.
import { File, FileText, Image, Table, Video, type LucideIcon } from 'lucide-vue-next'
import { canPreview, fileKind, fileKindLooks } from '@/utils/text/fileKinds'
import type { FileDescriptor } from '../messageModel'
import type { AttachmentView as Attachment } from '../attachmentList'

const ICONS: Record<string, LucideIcon> = { image: Image, video: Video, 'file-text': FileText, table: Table, file: File }

export function fileLook(mime: string | null | undefined): { icon: LucideIcon; tone: string } {
  const look = fileKindLooks[fileKind(mime)]
  return { icon: ICONS[look.icon] ?? File, tone: look.tone }
}

/** Only the mobile shell installs packages; on the desktop a file is opened or saved. */
export function fileAction(a: Pick<Attachment, 'mime_type' | 'name'>): 'open-file' | 'save-file' {
  return canPreview(a.mime_type, a.name) ? 'open-file' : 'save-file'
}

export function descriptorOf(a: Attachment): FileDescriptor {
  return { url: a.url, name: a.name, mimeType: a.mime_type, thumbnailUrl: a.thumbnail_url ?? null, size: a.size }
}
