// What the translation block shows for one message, decided apart from drawing it.
import type { Message, TranslationRecord, TranslationState } from './messageModel'
import { detectLanguage, scriptScore } from './scriptDetect'

export interface TranslationInputs {
  msg: Message
  state: TranslationState | null | undefined
  target: string
  translationOffered: boolean
  transcriptionOffered: boolean
}

export interface TranslationView {
  draws: boolean
  loading: boolean
  stage: 'transcribing' | 'translating'
  transcript: TranslationRecord | null
  translation: TranslationRecord | null
  translateChip: boolean
  transcriptChip: boolean
  tooLong: boolean
  transcriptFailed: TranslationRecord | null
  translationFailed: TranslationRecord | null
}

export function translationView({ msg, state, target, translationOffered, transcriptionOffered }: TranslationInputs): TranslationView {
  const eligible = msg.status !== 'pending' && msg.status !== 'failed' && (msg.kind ?? 'user') === 'user'
  const voice = eligible && !!msg.voice_url
  const text = eligible && !!msg.content && !msg.voice_url
  const T = state?.translations?.[target] ?? null
  const S = state?.transcript ?? null
  const expanded = !!state?.expanded
  const loading = (eligible && (T?.status === 'loading' || S?.status === 'loading')) || false
  const stage = state?.stage ?? (S?.status === 'loading' ? 'transcribing' : 'translating')
  const sameLanguageVoice = voice && T?.status === 'ready' && T.sourceLang === target
  const transcriptToShow = S?.status === 'ready' ? S : sameLanguageVoice ? T : null
  const showTranscript = expanded && voice && !!transcriptToShow
  const showTranslation = expanded && T?.status === 'ready' && !sameLanguageVoice

  let translateChip = false
  if (eligible && translationOffered && !loading && T?.status !== 'failed' && T?.status !== 'too_long' && !showTranslation && !sameLanguageVoice) {
    if (T?.status === 'ready') translateChip = true
    else if (voice) translateChip = !(S?.status === 'ready' && S.sourceLang === target)
    else if (text) translateChip = scriptScore(msg.content!, msg.mentions) >= 2 && detectLanguage(msg.content!, msg.mentions) !== target
  }
  const transcriptChip = voice && transcriptionOffered && !loading && S?.status !== 'failed' && !showTranscript

  const view: TranslationView = {
    draws: false,
    loading,
    stage,
    transcript: !loading && showTranscript ? transcriptToShow : null,
    translation: !loading && showTranslation ? T : null,
    translateChip,
    transcriptChip,
    tooLong: eligible && !loading && T?.status === 'too_long',
    transcriptFailed: eligible && !loading && voice && S?.status === 'failed' ? S : null,
    translationFailed: eligible && !loading && T?.status === 'failed' ? T : null,
  }
  view.draws =
    view.loading ||
    view.translateChip ||
    view.transcriptChip ||
    !!view.transcript ||
    !!view.translation ||
    view.tooLong ||
    !!view.transcriptFailed ||
    !!view.translationFailed
  return view
}

/** The bubble keeps its time out of the text while this area is open. */
export function translationAreaVisible(state: TranslationState | null | undefined, target: string): boolean {
  const open = (r: TranslationRecord | null | undefined) => !!r && (r.status !== 'ready' || !!state?.expanded)
  return open(state?.transcript) || open(state?.translations?.[target])
}
