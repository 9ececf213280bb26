export { decodeTokenPayload, isTokenExpiring } from './tokenPayload'
export { onTokenRefreshed, readToken, refreshIfExpiring, refreshSession } from './tokenRefresh'
export {
  endSession,
  onSessionEnded,
  storeSessionEndReason,
  takeSessionEndReason,
  type SessionEndReason,
} from './sessionEnd'
export { clearRedirect, rememberRedirect, takeRedirect } from './postLoginRedirect'
