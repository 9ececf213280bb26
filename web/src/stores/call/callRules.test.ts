import { describe, expect, it } from 'vitest'
import { httpFailure, NetworkError } from '@/services/api'
import { VoiceError } from '@/services/voice/voiceError'
import { callAnswerOf, callMessage, cameraMessage, clockText, leaveRetryable, mediaAddressAllowed, networkNoticeFor } from './callRules'

describe('the messages of failures', () => {
  it.each([
    [new VoiceError('permission-denied'), 'calls.micRequired', 'calls.cameraRequired'],
    [new VoiceError('no-microphone'), 'chat.micNotFound', 'calls.cameraNotFound'],
    [new VoiceError('insecure-context'), 'calls.micInsecure', 'calls.cameraFailed'],
    [new VoiceError('record-failed'), 'calls.micFailed', 'calls.cameraFailed'],
    [new NetworkError(), 'errors.offline', 'calls.cameraFailed'],
    [httpFailure(409, '{"error":"full","code":"call_full"}'), 'calls.full', 'calls.cameraFailed'],
    [httpFailure(409, '{"error":"busy","code":"already_in_call"}'), 'calls.alreadyInCall', 'calls.cameraFailed'],
    [httpFailure(410, '{"error":"gone"}'), 'calls.alreadyEnded', 'calls.cameraFailed'],
    [httpFailure(429, ''), 'calls.rateLimited', 'calls.cameraFailed'],
    [httpFailure(503, ''), 'calls.failed', 'calls.cameraFailed'],
    [httpFailure(403, '{"error":"You are not a member of this channel"}'), 'You are not a member of this channel', 'calls.cameraFailed'],
    [new Error('the room refused'), 'the room refused', 'calls.cameraFailed'],
    [{}, 'calls.failed', 'calls.cameraFailed'],
  ])('%s', (error, call, camera) => {
    expect(callMessage(error)).toBe(call)
    expect(cameraMessage(error)).toBe(camera)
  })

  it.each([
    [new NetworkError(), true],
    [httpFailure(408, ''), true],
    [httpFailure(429, ''), true],
    [httpFailure(500, ''), true],
    [httpFailure(404, ''), false],
    [httpFailure(409, ''), false],
  ])('a failed leave %s is resent: %s', (error, again) => {
    expect(leaveRetryable(error)).toBe(again)
  })
})

describe('the network notice', () => {
  it.each([
    ['down to low', 'medium', 'low', false, 'reduced'],
    ['down to audio only', 'medium', 'audioOnly', false, null],
    ['back to medium', 'low', 'medium', false, null],
    ['up from forced audio only', 'audioOnly', 'veryLow', true, 'restored'],
    ['up from very low to low', 'veryLow', 'low', false, 'keep'],
  ] as const)('%s', (_name, current, next, forced, notice) => {
    expect(networkNoticeFor(current, next, forced)).toBe(notice)
  })
})

describe('the call answer', () => {
  it.each([
    ['wss://media.example.com', true],
    ['ws://127.0.0.1:7880', true],
    ['https://media.example.com', true],
    ['file:///etc/passwd', false],
    ['javascript:alert(1)', false],
    ['not an address', false],
  ])('the media address %s is dialled: %s', (url, allowed) => {
    expect(mediaAddressAllowed(url)).toBe(allowed)
  })

  it('an answer without media or without a whole record is read as over', () => {
    expect(callAnswerOf({ call: { id: 'c', channel_id: 'x' } }).livekit).toBeNull()
    expect(callAnswerOf({ call: { id: 'c' }, livekit: { url: 'ws://m', token: 't' } }).call).toBeNull()
    expect(callAnswerOf(null)).toEqual({ call: null, livekit: null })
  })

  it.each([
    [0, '0:00'],
    [59, '0:59'],
    [61, '1:01'],
    [3725, '62:05'],
  ])('%i seconds read %s', (seconds, text) => {
    expect(clockText(seconds)).toBe(text)
  })
})
