import './assets/tailwind/main.css'
import './bootstrap/testHooks'
import { bootstrap } from './bootstrap/bootstrap'

void bootstrap()
