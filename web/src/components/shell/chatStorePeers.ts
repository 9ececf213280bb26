// Plugs the chat store into the app root's ports: the socket status, catch-up, file retries and
// its socket subscription beside the team stores'.
import { useChatStore } from '@/stores/chat/chatStore'
import './teamStores'
import { plugTeamPorts, teamPorts } from './teamPorts'

// The team stores' subscriptions are plugged first (teamStores.ts); the chat store joins them.
const teamSubscriptions = teamPorts.subscribeStores

plugTeamPorts({
  setConnection: (status) => useChatStore().setConnection(status),
  syncMissedMessages: (reload) => useChatStore().syncMissedMessages(reload ?? undefined),
  retryFailedFiles: () => useChatStore().retryFailedFiles(),
  retryUnsentPlays: () => useChatStore().retryUnsentPlays(),
  syncVoicePlays: () => useChatStore().syncVoicePlays(),
  subscribeStores: () => [useChatStore().subscribe(), ...teamSubscriptions()],
})
