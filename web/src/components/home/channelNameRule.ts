// The channel name rule, the create and edit form checks, and the texts of their failures.
import { z } from 'zod'
import { isNetworkError, parseErrorBody } from '@/services/api/apiErrors'
import type { Translate } from '@/utils/text/translate'

export const NAME_MIN = 2
export const NAME_MAX = 60

/** Length in code points, so an emoji outside the basic plane counts once. */
export const codePointLength = (text: string) => [...text].length

/** Cuts a typed value to the limit in code points (the field's maxlength would count UTF-16 units). */
export function clampName(text: string): string {
  const points = [...text]
  return points.length > NAME_MAX ? points.slice(0, NAME_MAX).join('') : text
}

/** The catalogue key of the first failed check, or null for a valid name. */
export function channelNameRule(name: string): string | null {
  const length = codePointLength(name.trim())
  if (length === 0) return 'channels.nameRequired'
  if (length < NAME_MIN) return 'channels.nameTooShort'
  if (length > NAME_MAX) return 'channels.nameTooLong'
  return null
}

const name = z
  .string()
  .transform((s) => s.trim())
  .superRefine((s, ctx) => {
    const key = channelNameRule(s)
    if (key) ctx.addIssue({ code: 'custom', message: key })
  })

export const createChannelSchema = z.object({
  name,
  description: z
    .string()
    .optional()
    .transform((s) => s?.trim() || undefined),
})

export const editChannelSchema = z.object({
  name,
  description: z
    .string()
    .nullish()
    .transform((s) => s?.trim() || null),
})

const NAME_TEXTS = { min: NAME_MIN, max: NAME_MAX }

/** The translated text of the first failed check of a form. */
export function formErrorText(error: z.ZodError, t: Translate): string {
  const key = error.issues[0]?.message ?? 'channels.nameRequired'
  return t(key, NAME_TEXTS)
}

// The service's error codes; its texts are the fallback when no code came.
const BY_CODE: Record<string, string> = {
  channel_name_required: 'channels.nameRequired',
  channel_name_too_short: 'channels.nameTooShort',
  channel_name_too_long: 'channels.nameTooLong',
  channel_name_taken: 'channels.nameTaken',
}

const BY_TEXT: Record<string, string> = {
  'channel name is required': 'channels.nameRequired',
  'channel name is too short': 'channels.nameTooShort',
  'channel name is too long': 'channels.nameTooLong',
  'channel name already in use': 'channels.nameTaken',
  'channel name is already in use': 'channels.nameTaken',
}

export function requestErrorText(error: unknown, fallbackKey: string, t: Translate): string {
  if (isNetworkError(error)) return t('errors.offline')
  const body = parseErrorBody(error)
  const key = (body?.code && BY_CODE[body.code]) || BY_TEXT[(body?.error ?? '').trim().toLowerCase()]
  if (key) return t(key, NAME_TEXTS)
  const text = body?.error?.trim() ?? ''
  return text || t(fallbackKey)
}
