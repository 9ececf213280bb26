import { describe, expect, it } from 'vitest'
import { routeTarget } from './routeTarget'

const id = '0f8fad5b-d9cb-469f-a165-70867728950e'

describe('routeTarget', () => {
  it.each([
    ['canonical ids', { channelId: id }, { message: id }, { channel: id, message: id }],
    ['upper case counts', { channelId: id.toUpperCase() }, {}, { channel: id.toUpperCase(), message: '' }],
    ['a path climb', { channelId: '../../teams' }, { message: `../${id}` }, { channel: '', message: '' }],
    ['an id with a tail', { channelId: `${id}/read` }, { message: `${id}?x=1` }, { channel: '', message: '' }],
    ['a foreign id scheme', { channelId: 'general' }, { message: '12345' }, { channel: '', message: '' }],
    ['a repeated query takes the first', {}, { message: [id, 'x'] }, { channel: '', message: id }],
    ['nothing', {}, {}, { channel: '', message: '' }],
  ])('%s', (_n, params, query, want) => {
    expect(routeTarget(params, query)).toEqual(want)
  })
})
