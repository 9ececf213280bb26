// What a team admin may do to one member: anyone but themselves and the owner may be managed;
// only the owner renames others.
export interface MemberPermissions {
  manage: boolean
  rename: boolean
}

export function memberPermissions(viewerId: string, viewerRole: string, member: { id: string; role?: unknown } | null): MemberPermissions {
  const other = !!member && member.id !== viewerId
  return {
    manage: other && member!.role !== 'owner',
    rename: other && viewerRole === 'owner',
  }
}
