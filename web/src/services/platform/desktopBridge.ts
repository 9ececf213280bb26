// Callers written before bridge.ts existed import from here; new code imports './bridge' itself.
export { invoke as invokeCommand, isDesktop as bridgeReportsDesktop } from './bridge'
