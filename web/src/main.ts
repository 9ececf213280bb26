import { createApp } from 'vue'
import App from './App.vue'
import './assets/tailwind/main.css'

createApp(App).mount('#app')
