// The one error kind of recording and sending voice notes. Only its own `code` chooses the text the
// user sees; any other failure (transport, HTTP) is read by the caller, never by its code field.

export type VoiceErrorCode =
  | 'permission-denied'
  | 'insecure-context'
  | 'no-microphone'
  | 'record-failed'
  | 'too-short'
  | 'empty'
  | 'unreadable'
  | 'upload-failed'
  | 'offline'
  | 'busy'

export class VoiceError extends Error {
  readonly code: string
  constructor(code: VoiceErrorCode | string, message?: string) {
    super(message || code)
    this.name = 'VoiceError'
    this.code = code
  }
}

export function isVoiceError(error: unknown): error is VoiceError {
  return error instanceof VoiceError || (error instanceof Error && error.name === 'VoiceError' && typeof (error as VoiceError).code === 'string')
}

/** The code of a voice error; `fallback` for anything else, whatever fields it carries. */
export function voiceCodeOf(error: unknown, fallback: VoiceErrorCode): string {
  return isVoiceError(error) ? error.code : fallback
}

const TEXT_KEYS: Record<string, string> = {
  'permission-denied': 'chat.micRequired',
  'insecure-context': 'chat.voiceInsecureContext',
  'no-microphone': 'chat.micNotFound',
  'too-short': 'chat.voiceTooShort',
  'upload-failed': 'chat.voiceUploadFailed',
  offline: 'chat.offlineVoice',
}

/** The catalogue key of the toast for a voice error code. */
export function voiceErrorTextKey(code: string): string {
  return TEXT_KEYS[code] ?? 'chat.recordingFailed'
}
