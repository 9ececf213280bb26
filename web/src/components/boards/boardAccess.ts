// Who is offered what on a board. The service enforces its own rules; these only decide what shows.
import type { BackgroundImage } from '@/stores/boards/boardRecords'

export const isBoardOwner = (ownerId: string | null | undefined, userId: string) => !!userId && ownerId === userId

export const mayRemoveBackground = (item: Pick<BackgroundImage, 'created_by'>, userId: string, teamRole: string | null | undefined) =>
  (!!userId && item.created_by === userId) || teamRole === 'owner'
