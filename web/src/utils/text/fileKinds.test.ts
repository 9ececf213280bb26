import { describe, expect, it } from 'vitest'
import {
  canPreview,
  extensionForType,
  fileKind,
  fileKindLooks,
  fileTypeSizeLabel,
  isMediaType,
  matchesFileFilter,
  pastedImageExtension,
  previewKind,
  renameForType,
  splitFileName,
} from './fileKinds'

describe('file kinds', () => {
  it.each([
    ['', 'doc', 'file'],
    ['image/png', 'image', 'image'],
    ['video/mp4', 'video', 'video'],
    ['application/pdf', 'pdf', 'file-text'],
    ['text/csv', 'sheet', 'table'],
    ['application/vnd.openxmlformats-officedocument.spreadsheetml.sheet', 'sheet', 'table'],
    ['application/zip', 'doc', 'file'],
  ])('%j is a %s drawn with %s', (mime, kind, icon) => {
    expect(fileKind(mime)).toBe(kind)
    expect(fileKindLooks[fileKind(mime)].icon).toBe(icon)
  })

  it.each([
    ['image/gif', 'all', true, true],
    ['image/gif', 'media', true, true],
    ['image/gif', 'files', true, false],
    ['application/pdf', 'files', false, true],
    ['application/pdf', 'media', false, false],
  ])('%s under filter %s', (mime, filter, media, matches) => {
    expect([isMediaType(mime), matchesFileFilter(mime, filter)]).toEqual([media, matches])
  })
})

describe('names and extensions', () => {
  it.each([
    ['image/jpeg', 'jpg'],
    ['Video/QuickTime; codecs=x', 'mov'],
    ['video/x-matroska', 'mkv'],
    ['audio/x-m4a', 'm4a'],
    ['image/webp', 'webp'],
    ['application/vnd.ms-excel', ''],
    ['', ''],
  ])('extensionForType(%j) is %j', (mime, ext) => {
    expect(extensionForType(mime)).toBe(ext)
  })

  it.each([
    ['clip.webm', 'video/quicktime', 'clip.mov'],
    ['.profile', 'image/png', '.profile.png'],
    ['noext', 'image/jpeg', 'noext.jpg'],
    ['a.b.webm', 'application/x-foo+bar', 'a.b.webm'],
  ])('renameForType(%j, %j)', (name, mime, renamed) => {
    expect(renameForType(name, mime)).toBe(renamed)
  })

  it.each([
    ['.env', { stem: '.env', ext: '' }],
    ['archive.tar.gz', { stem: 'archive.tar', ext: '.gz' }],
    ['notes.markdown1', { stem: 'notes.markdown1', ext: '' }],
    ['photo.JPEG', { stem: 'photo', ext: '.JPEG' }],
    ['trailing.', { stem: 'trailing.', ext: '' }],
  ])('splitFileName(%j)', (name, parts) => {
    expect(splitFileName(name)).toEqual(parts)
  })

  it.each([
    ['report.pdf', 1258291, 'PDF · 1.2 MB'],
    ['README', 10, '10 B'],
    ['a.txt', undefined, 'TXT'],
  ])('fileTypeSizeLabel(%j, %s)', (name, size, label) => {
    expect(fileTypeSizeLabel(name, size)).toBe(label)
  })

  it.each([
    ['image/jpeg', 'jpg'],
    ['image/PNG', 'png'],
    ['', 'jpg'],
  ])('pastedImageExtension(%j)', (mime, ext) => {
    expect(pastedImageExtension(mime)).toBe(ext)
  })

  it.each([
    ['image/heic', 'x.heic', 'image'],
    ['video/webm', 'x', 'video'],
    ['application/octet-stream', 'scan.PDF', 'pdf'],
    ['application/json', 'x', 'text'],
    ['application/octet-stream', 'query.sql', 'text'],
    ['text/x-c', 'main.c', 'text'],
    ['application/zip', 'a.zip', 'unsupported'],
  ])('previewKind(%j, %j)', (mime, name, kind) => {
    expect(previewKind(mime, name)).toBe(kind)
    expect(canPreview(mime, name)).toBe(kind !== 'unsupported')
  })
})
