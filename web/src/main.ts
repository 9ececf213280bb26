import './assets/tailwind/main.css'
import './bootstrap/testHooks'
import './bootstrap/sessionTestHooks'
import './bootstrap/cacheTestHooks'
import './bootstrap/transferTestHooks'
import './bootstrap/chatTestHooks'
import './bootstrap/teamStoreTestHooks'
import './bootstrap/conversationTestHooks'
import './bootstrap/sharedFilesBenchHooks'
import { bootstrap } from './bootstrap/bootstrap'

void bootstrap()
