// The label colours in picker order, and the longest label name.
import type { LabelColor } from '@/stores/boards/boardRecords'

export const LABEL_COLORS: readonly LabelColor[] = ['green', 'yellow', 'orange', 'red', 'purple', 'blue']
export const LABEL_NAME_MAX = 40
