import { describe, expect, it } from 'vitest'
import { memberPermissions } from './memberPermissions'

describe('what a team admin may do to a member', () => {
  const target = (role: string, id = 'them') => ({ id, role })
  it.each([
    { viewer: 'owner', member: target('admin'), manage: true, rename: true },
    { viewer: 'owner', member: target('member'), manage: true, rename: true },
    { viewer: 'owner', member: target('owner', 'me'), manage: false, rename: false },
    { viewer: 'admin', member: target('owner'), manage: false, rename: false },
    { viewer: 'admin', member: target('admin'), manage: true, rename: false },
    { viewer: 'admin', member: target('member'), manage: true, rename: false },
    { viewer: 'admin', member: target('admin', 'me'), manage: false, rename: false },
    { viewer: 'owner', member: null, manage: false, rename: false },
  ])('$viewer viewing $member.role $member.id', ({ viewer, member, manage, rename }) => {
    expect(memberPermissions('me', viewer, member)).toEqual({ manage, rename })
  })
})
