export { API_BASE, apiUrl, socketOrigin } from './apiBase'
export {
  apiDelete,
  apiGet,
  apiPatch,
  apiPost,
  apiPostForm,
  apiPut,
  apiRequest,
  withQuery,
  type ApiRequestInit,
} from './apiClient'
export {
  errorMessage,
  errorStatus,
  httpFailure,
  HttpError,
  isAbortError,
  isNetworkError,
  NetworkError,
  parseErrorBody,
  type ErrorBody,
  type HttpFailure,
} from './apiErrors'
export { invalidAnswer } from './answerParsing'
