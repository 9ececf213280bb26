import { describe, expect, it } from 'vitest'
import type { Message, TranslationState } from './messageModel'
import { translationAreaVisible, translationView, type TranslationInputs } from './translationView'

const text: Message = { id: 't', content: 'hello there', status: 'sent' }
const voice: Message = { id: 'v', voice_url: 'http://localhost:8080/v.m4a', voice_duration: 4, status: 'sent' }
const state = (s: Partial<TranslationState>): TranslationState => ({ translations: {}, expanded: false, ...s })
const run = (over: Partial<TranslationInputs>) =>
  translationView({ msg: text, state: null, target: 'en', translationOffered: true, transcriptionOffered: true, ...over })

type Shown = { draws: boolean; translate: boolean; transcript: boolean; loading: boolean; shownTranscript: string | null; shownTranslation: string | null; failure: string | null }
const shown = (v: ReturnType<typeof translationView>): Shown => ({
  draws: v.draws,
  translate: v.translateChip,
  transcript: v.transcriptChip,
  loading: v.loading,
  shownTranscript: v.transcript?.text ?? null,
  shownTranslation: v.translation?.text ?? null,
  failure: v.tooLong ? 'too_long' : v.transcriptFailed ? 'transcript' : v.translationFailed ? 'translation' : null,
})
const none: Shown = { draws: false, translate: false, transcript: false, loading: false, shownTranscript: null, shownTranslation: null, failure: null }

describe('translationView', () => {
  it.each([
    { name: 'English text to an English reader', over: {}, want: none },
    { name: 'English text to a Chinese reader', over: { target: 'zh' }, want: { ...none, draws: true, translate: true } },
    { name: 'translation switched off', over: { target: 'zh', translationOffered: false }, want: none },
    { name: 'one Chinese character to an English reader', over: { msg: { ...text, content: '好' } }, want: { ...none, draws: true, translate: true } },
    { name: 'pending message', over: { target: 'zh', msg: { ...text, status: 'pending' as const } }, want: none },
    { name: 'system message', over: { target: 'zh', msg: { ...text, kind: 'member_added' } }, want: none },
    {
      name: 'translation loading',
      over: { target: 'zh', state: state({ translations: { zh: { status: 'loading' } } }) },
      want: { ...none, draws: true, loading: true },
    },
    {
      name: 'translation ready but collapsed offers it again',
      over: { target: 'zh', state: state({ translations: { zh: { status: 'ready', text: '你好', sourceLang: 'en' } } }) },
      want: { ...none, draws: true, translate: true },
    },
    {
      name: 'translation ready and expanded',
      over: { target: 'zh', state: state({ expanded: true, translations: { zh: { status: 'ready', text: '你好', sourceLang: 'en' } } }) },
      want: { ...none, draws: true, shownTranslation: '你好' },
    },
    {
      name: 'translation failed',
      over: { target: 'zh', state: state({ translations: { zh: { status: 'failed', error: 'errors.offline' } } }) },
      want: { ...none, draws: true, failure: 'translation' },
    },
    {
      name: 'too long to translate',
      over: { target: 'zh', state: state({ translations: { zh: { status: 'too_long' } } }) },
      want: { ...none, draws: true, failure: 'too_long' },
    },
    { name: 'voice note with nothing yet', over: { msg: voice }, want: { ...none, draws: true, translate: true, transcript: true } },
    { name: 'voice note, transcription off', over: { msg: voice, transcriptionOffered: false }, want: { ...none, draws: true, translate: true } },
    {
      name: 'voice note whose transcript is in the reader\'s language',
      over: { msg: voice, state: state({ transcript: { status: 'ready', text: 'hey', sourceLang: 'en' } }) },
      want: { ...none, draws: true, transcript: true },
    },
    {
      name: 'same-language voice shows the transcript, no Translate',
      over: { msg: voice, state: state({ expanded: true, translations: { en: { status: 'ready', text: 'hey', sourceLang: 'en' } } }) },
      want: { ...none, draws: true, shownTranscript: 'hey' },
    },
    {
      name: 'transcript failed',
      over: { msg: voice, translationOffered: false, state: state({ transcript: { status: 'failed' } }) },
      want: { ...none, draws: true, failure: 'transcript' },
    },
    {
      name: 'transcribing names its stage',
      over: { msg: voice, state: state({ transcript: { status: 'loading' } }) },
      want: { ...none, draws: true, loading: true },
    },
  ])('$name', ({ over, want }) => {
    expect(shown(run(over))).toEqual(want)
  })

  it('names the transcribing stage while the transcript loads', () => {
    expect(run({ msg: voice, state: state({ transcript: { status: 'loading' } }) }).stage).toBe('transcribing')
    expect(run({ target: 'zh', state: state({ translations: { zh: { status: 'loading' } } }) }).stage).toBe('translating')
  })
})

describe('translationAreaVisible', () => {
  it.each([
    { s: null, want: false },
    { s: state({ translations: { en: { status: 'loading' } } }), want: true },
    { s: state({ translations: { en: { status: 'ready' } } }), want: false },
    { s: state({ expanded: true, translations: { en: { status: 'ready' } } }), want: true },
    { s: state({ translations: { zh: { status: 'loading' } } }), want: false },
    { s: state({ transcript: { status: 'failed' } }), want: true },
  ])('%#', ({ s, want }) => {
    expect(translationAreaVisible(s, 'en')).toBe(want)
  })
})
