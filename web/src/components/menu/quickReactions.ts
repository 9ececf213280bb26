// The six reactions offered first, each with its catalogue name (`chat.emoji.<name>`).
export const QUICK_REACTIONS = [
  { emoji: '👍', name: 'thumbsUp' },
  { emoji: '✅', name: 'done' },
  { emoji: '👀', name: 'eyes' },
  { emoji: '🙏', name: 'thanks' },
  { emoji: '🎉', name: 'celebrate' },
  { emoji: '✍️', name: 'note' },
] as const
