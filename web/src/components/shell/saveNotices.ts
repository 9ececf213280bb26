// How saving a file tells the user: the outcome's text in the toast, failures shown as errors.
import type { SaveNotices } from '@/services/download/saveToDevice'
import type { Translate } from '@/utils/text/translate'
import type { ToastKind } from './toast'

const SUCCESS_KEYS = new Set(['chat.savedToDownloads', 'chat.alreadySavedToDownloads'])

export function saveNotices(translate: Translate, show: (text: string, kind: ToastKind) => void): SaveNotices {
  return {
    translate: (key) => translate(key),
    toast: (key, params) => show(translate(key, params), SUCCESS_KEYS.has(key) ? 'default' : 'error'),
  }
}
