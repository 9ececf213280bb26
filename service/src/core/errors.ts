/** A failure the client sees as {error, code} with an HTTP status. */
export class ApiError extends Error {
  constructor(readonly status: number, readonly code: string, message: string) {
    super(message);
  }
}

export const badRequest = (message: string, code = "invalid_request") => new ApiError(400, code, message);
export const unauthorized = (message = "Invalid or expired token", code = "unauthorized") => new ApiError(401, code, message);
export const forbidden = (message = "You are not allowed to do that", code = "forbidden") => new ApiError(403, code, message);
export const notFound = (what = "Not found", code = "not_found") => new ApiError(404, code, what);
export const conflict = (message: string, code = "conflict") => new ApiError(409, code, message);
