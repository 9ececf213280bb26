import './assets/tailwind/main.css'
import './bootstrap/testHooks'
import './bootstrap/sessionTestHooks'
import './bootstrap/cacheTestHooks'
import './bootstrap/transferTestHooks'
import { bootstrap } from './bootstrap/bootstrap'

void bootstrap()
