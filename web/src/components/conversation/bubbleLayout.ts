// The bubble's frame as a pure function of the message and its place: side, corners, insets, widths.
import { findCodeSpans } from '@/utils/text/messageTokenizer'
import { isMarkdownLanguage } from '@/utils/text/codeHighlighter'
import type { Message } from './messageModel'
import { isMediaMessage } from './attachmentList'
import type { Alignment } from './rowEstimates'

export interface BubbleInput {
  msg: Message
  isMe: boolean
  continued: boolean
  alignment: Alignment
  hideSender: boolean
  hideReplyToId?: string | null
  uploading: boolean
  translationVisible: boolean
}

export interface BubbleFrame {
  startAligned: boolean
  showSender: boolean
  showQuote: boolean
  mediaOnly: boolean
  inlineMeta: boolean
  hasCodeBlock: boolean
  hasMarkdown: boolean
  rowStyle: Record<string, string>
  bubbleStyle: Record<string, string>
  tone: 'failed' | 'own' | 'other'
}

const px = (n: number) => `${n}px`

export function codeKinds(content: string): { code: boolean; markdown: boolean } {
  let code = false
  let markdown = false
  for (const span of findCodeSpans(content)) {
    if (span.kind !== 'block') continue
    if (span.lang !== undefined && isMarkdownLanguage(span.lang)) markdown = true
    else code = true
  }
  return { code, markdown }
}

export function bubbleFrame(input: BubbleInput): BubbleFrame {
  const { msg, isMe, continued, alignment, hideSender } = input
  const startAligned = !isMe || alignment === 'left'
  const showQuote = !!msg.reply_to && msg.reply_to.id !== input.hideReplyToId
  const failed = msg.status === 'failed'
  const content = msg.content ?? ''
  const { code, markdown } = codeKinds(content)
  const mediaOnly = isMediaMessage(msg) && !showQuote && !msg.link_url && !failed && !input.uploading
  const reactions = (msg.reactions?.length ?? 0) > 0
  const inlineMeta =
    !!content && !code && !markdown && !msg.link_url && !input.translationVisible && !reactions && !failed && !input.uploading

  const left = startAligned && !hideSender ? 58 : 16
  const rowStyle = {
    paddingTop: px(continued ? 1 : 12),
    paddingBottom: px(continued ? 1 : 2),
    paddingLeft: px(left),
    paddingRight: px(16),
  }

  const corner = continued ? '18px' : startAligned ? '4px 18px 18px 18px' : '18px 4px 18px 18px'
  const bubbleStyle: Record<string, string> = {
    borderRadius: corner,
    padding: mediaOnly ? '3px' : '8px 13px',
    marginTop: continued ? '0px' : '4px',
  }
  const withCaptionCard = !!msg.file_url && !!content && !isMediaMessage(msg)
  if (msg.link_url && content) bubbleStyle.minWidth = 'min(100%, max(240px, 90%), 306px)'
  else if (withCaptionCard) bubbleStyle.minWidth = 'min(100%, max(240px, 90%), 268px)'
  if (isMediaMessage(msg)) {
    bubbleStyle.maxWidth = mediaOnly ? 'min(100%, max(268px, 90%), 480px)' : 'min(100%, max(288px, 90%), 480px)'
  } else if (code) bubbleStyle.maxWidth = 'min(90%, 560px)'
  else bubbleStyle.maxWidth = 'min(100%, max(240px, 90%), 480px)'

  return {
    startAligned,
    showSender: !continued && startAligned && !hideSender && !!msg.sender_name,
    showQuote,
    mediaOnly,
    inlineMeta,
    hasCodeBlock: code,
    hasMarkdown: markdown,
    rowStyle,
    bubbleStyle,
    tone: failed ? 'failed' : isMe ? 'own' : 'other',
  }
}

export type DeliveryState = 'pending' | 'sent' | 'failed' | 'read'

export function deliveryState(msg: Message): DeliveryState {
  if (msg.status === 'failed') return 'failed'
  if ((msg.read_by?.length ?? 0) > 0) return 'read'
  if (msg.status === 'pending') return 'pending'
  return 'sent'
}

/** A voice note that never reached the service is retried as an upload. */
export function retryLabelKey(msg: Message): 'chat.retryUpload' | 'chat.retry' {
  return msg.voice_duration != null && !msg.voice_url ? 'chat.retryUpload' : 'chat.retry'
}

