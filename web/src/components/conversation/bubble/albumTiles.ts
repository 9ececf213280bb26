// Which album items become tiles, and how the grid spans them.
import type { AttachmentView as Attachment } from '../attachmentList'
import { albumParts } from '../mediaBoxes'

export interface AlbumTile {
  item: Attachment
  index: number
  /** " +N" on the last tile when more media exist than tiles */
  more: number
  spanColumns: boolean
  spanRows: boolean
}

export function albumTiles(attachments: Attachment[]): { tiles: AlbumTile[]; documents: Array<{ item: Attachment; index: number }> } {
  const { media, files } = albumParts(attachments)
  const shown = media.slice(0, 4)
  const tiles = shown.map((item, i) => ({
    item,
    index: attachments.indexOf(item),
    more: i === shown.length - 1 ? media.length - shown.length : 0,
    spanColumns: shown.length === 1,
    spanRows: shown.length === 3 && i === 0,
  }))
  return { tiles, documents: files.map((item) => ({ item, index: attachments.indexOf(item) })) }
}
