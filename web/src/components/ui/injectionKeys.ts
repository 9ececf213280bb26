import type { InjectionKey, Ref } from 'vue'

export type HeaderActionHost = Ref<HTMLElement | null>

export const headerActionHostKey: InjectionKey<HeaderActionHost> = Symbol('headerActionHost')
export const hasSubheaderKey: InjectionKey<Ref<boolean>> = Symbol('hasSubheader')
export const headerScrolledKey: InjectionKey<Ref<boolean>> = Symbol('headerScrolled')
export const hasTabBarKey: InjectionKey<Ref<boolean>> = Symbol('hasTabBar')
export const paneBacksOntoMenuKey: InjectionKey<Ref<boolean>> = Symbol('paneBacksOntoMenu')
