// Translations and transcripts of messages, asked for by the user and settled by answer or frame.
import { reactive } from 'vue'
import { errorStatus, isNetworkError, parseErrorBody } from '@/services/api/apiErrors'
import type { ChatContext } from './chatContext'
import { OFFLINE } from './historyErrors'
import type { ChatMessage } from './messageModel'
import { messagePath } from './servicePaths'

export type TranslationStatus = 'loading' | 'ready' | 'failed' | 'too_long'

export interface TranslationResult {
  status: TranslationStatus
  text?: string
  sourceLang?: string
  error?: string
}

export interface TranslationEntry {
  translations: Record<string, TranslationResult>
  expanded: boolean
  stage?: 'transcribing' | 'translating'
  transcript?: TranslationResult
}

interface ServiceAnswer {
  status?: unknown
  translation?: unknown
  source_lang?: unknown
  transcript?: unknown
}

const text = (v: unknown) => (typeof v === 'string' ? v : undefined)

export function createTranslations(
  ctx: ChatContext,
  findMessage: (id: string) => ChatMessage | null,
  reloadConfig: () => Promise<void>,
) {
  const { deps } = ctx
  const translationState = reactive<Record<string, TranslationEntry>>({})

  function entryFor(id: string): TranslationEntry {
    return (translationState[id] ??= { translations: {}, expanded: false })
  }

  function dropIfEmpty(id: string): void {
    const e = translationState[id]
    if (e && !e.transcript && Object.keys(e.translations).length === 0) delete translationState[id]
  }

  /** Failures as the screens show them; a refusal other than "too long" removes the request. */
  function failed(id: string, error: unknown, remove: () => void): TranslationResult | null {
    if (isNetworkError(error)) return { status: 'failed', error: OFFLINE }
    const status = errorStatus(error)
    if (status === 422) {
      if (parseErrorBody(error)?.code === 'too_long') return { status: 'too_long' }
      remove()
      dropIfEmpty(id)
      return null
    }
    if (status === 503) void reloadConfig()
    return { status: 'failed' }
  }

  async function requestTranslation(channelId: string, messageId: string): Promise<void> {
    const lang = deps.peers.translationLanguage()
    const entry = entryFor(messageId)
    const current = entry.translations[lang]
    if (current?.status === 'loading') return
    if (current?.status === 'ready') {
      entry.expanded = true
      return
    }
    const m = findMessage(messageId)
    entry.translations[lang] = { status: 'loading' }
    entry.stage = m?.voice_url && entry.transcript?.status !== 'ready' ? 'transcribing' : 'translating'
    try {
      const answer = (await deps.api.post(`${messagePath(ctx.teamId() ?? '', channelId, messageId)}/translate`, {
        target_lang: lang,
      })) as ServiceAnswer
      // A frame may have settled it while the answer was on its way.
      if (entry.translations[lang]?.status !== 'loading') return
      if (answer?.status === 'done') {
        entry.translations[lang] = { status: 'ready', text: text(answer.translation), sourceLang: text(answer.source_lang) }
        if (typeof answer.transcript === 'string') {
          entry.transcript = { status: 'ready', text: answer.transcript, sourceLang: text(answer.source_lang) }
        }
        entry.expanded = true
        entry.stage = undefined
      } else {
        entry.stage = answer?.status === 'transcribing' ? 'transcribing' : 'translating'
      }
    } catch (error) {
      const result = failed(messageId, error, () => delete entry.translations[lang])
      if (result) entry.translations[lang] = result
      entry.stage = undefined
    }
  }

  async function requestTranscript(channelId: string, messageId: string): Promise<void> {
    const entry = entryFor(messageId)
    if (entry.transcript?.status === 'loading') return
    if (entry.transcript?.status === 'ready') {
      entry.expanded = true
      return
    }
    entry.transcript = { status: 'loading' }
    entry.stage = 'transcribing'
    try {
      const answer = (await deps.api.post(`${messagePath(ctx.teamId() ?? '', channelId, messageId)}/transcribe`)) as ServiceAnswer
      if (entry.transcript?.status !== 'loading') return
      if (answer?.status === 'done') {
        entry.transcript = { status: 'ready', text: text(answer.transcript), sourceLang: text(answer.source_lang) }
        entry.expanded = true
        entry.stage = undefined
      }
    } catch (error) {
      const result = failed(messageId, error, () => delete entry.transcript)
      if (result) entry.transcript = result
      entry.stage = undefined
    }
  }

  function toggleTranslation(messageId: string): void {
    const entry = translationState[messageId]
    if (entry) entry.expanded = !entry.expanded
  }

  function applyTranslationReady(p: { message_id: string; target_lang?: unknown; status?: unknown; translation?: unknown; source_lang?: unknown }): void {
    const entry = translationState[p.message_id]
    const lang = text(p.target_lang)
    if (!entry || !lang || !entry.translations[lang]) return
    if (p.status === 'ready') {
      entry.translations[lang] = { status: 'ready', text: text(p.translation), sourceLang: text(p.source_lang) }
      entry.expanded = true
    } else {
      entry.translations[lang] = { status: 'failed' }
    }
    entry.stage = undefined
  }

  function applyTranscriptReady(p: { message_id: string; status?: unknown; transcript?: unknown; source_lang?: unknown }): void {
    const entry = translationState[p.message_id]
    if (!entry) return
    const translating = Object.values(entry.translations).some((t) => t.status === 'loading')
    if (!entry.transcript && !translating) return
    if (p.status === 'ready') {
      entry.transcript = { status: 'ready', text: text(p.transcript), sourceLang: text(p.source_lang) }
      entry.expanded = true
      entry.stage = translating ? 'translating' : undefined
    } else {
      if (entry.transcript) entry.transcript = { ...entry.transcript, status: 'failed' }
      entry.stage = undefined
    }
  }

  function dropTranslations(ids: Iterable<string>): void {
    for (const id of ids) delete translationState[id]
  }

  function clearTranslations(): void {
    for (const id of Object.keys(translationState)) delete translationState[id]
  }

  return {
    translationState,
    requestTranslation,
    requestTranscript,
    toggleTranslation,
    applyTranslationReady,
    applyTranscriptReady,
    dropTranslations,
    clearTranslations,
  }
}
