// Start-up of the file cache: its directory and staging prune, and its wipe at sign-out.
import { plugAuthPeers } from '@/stores/authPeers'
import { clearDownloadCache, initDownloads } from './downloads'

export async function startDownloads(): Promise<void> {
  plugAuthPeers({ deleteDownloads: clearDownloadCache }, 'downloads')
  await initDownloads()
}
