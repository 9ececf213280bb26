// The MIME type of a file name's extension, for pickers that report none.

const BY_EXTENSION: Record<string, string> = {
  jpg: 'image/jpeg',
  jpeg: 'image/jpeg',
  png: 'image/png',
  gif: 'image/gif',
  webp: 'image/webp',
  heic: 'image/heic',
  heif: 'image/heif',
  pdf: 'application/pdf',
  doc: 'application/msword',
  docx: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document',
  xls: 'application/vnd.ms-excel',
  xlsx: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet',
  ppt: 'application/vnd.ms-powerpoint',
  pptx: 'application/vnd.openxmlformats-officedocument.presentationml.presentation',
  txt: 'text/plain',
  csv: 'text/csv',
  json: 'application/json',
  zip: 'application/zip',
  mp3: 'audio/mpeg',
  mp4: 'video/mp4',
}

export const GENERIC_TYPE = 'application/octet-stream'

/** 1 to 8 letters or digits after the last point, lower-cased; null otherwise. */
export function extensionOf(name: string): string | null {
  const match = /\.([A-Za-z0-9]{1,8})$/.exec(name)
  return match ? match[1].toLowerCase() : null
}

export function mimeTypeForName(name: string): string {
  const extension = extensionOf(name)
  return (extension && BY_EXTENSION[extension]) || GENERIC_TYPE
}

/** The picker's own type unless it says nothing useful, else the extension's. */
export function documentMimeType(name: string, pickerType: string): string {
  return pickerType && pickerType !== GENERIC_TYPE ? pickerType : mimeTypeForName(name)
}
