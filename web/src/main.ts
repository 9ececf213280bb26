import './assets/tailwind/main.css'
import { bootstrap } from './bootstrap/bootstrap'

void bootstrap()
