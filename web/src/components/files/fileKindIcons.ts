// The icon component of each file kind (the kind table names them).
import type { Component } from 'vue'
import { File, FileText, Image, Sheet, Video } from 'lucide-vue-next'
import { fileKind, fileKindLooks } from '@/utils/text/fileKinds'

const ICONS: Record<string, Component> = { image: Image, video: Video, 'file-text': FileText, table: Sheet, file: File }

export function fileKindLook(mime: string | null | undefined): { icon: Component; tone: string } {
  const look = fileKindLooks[fileKind(mime)]
  return { icon: ICONS[look.icon] ?? File, tone: look.tone }
}
