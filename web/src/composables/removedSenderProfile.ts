// A stand-in profile for a sender who left the team, so their profile still opens.
export interface SenderFacts {
  sender_id?: string | null
  sender_name?: string | null
  sender_is_active?: boolean | null
}

export function removedSenderProfile(userId: string, messages: readonly SenderFacts[]) {
  const message = messages.find((m) => m.sender_id === userId && m.sender_is_active === false)
  if (!message) return null
  return { id: userId, display_name: message.sender_name ?? '', phone: '', role: 'member' as const, is_active: false }
}
