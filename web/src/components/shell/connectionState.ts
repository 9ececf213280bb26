// The socket's status as the rail shows it (the account avatar's online dot).
import { ref } from 'vue'
import type { SocketStatus } from '@/services/socket/teamSocket'

export const connectionStatus = ref<SocketStatus>('offline')
