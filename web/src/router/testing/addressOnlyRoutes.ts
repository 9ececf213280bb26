// Test-only: the app's real address table with a blank component on every route. For tests that
// follow addresses without rendering a screen: resolving the real screens compiles most of the
// client on the first visit of each address, which on a loaded machine took seconds per case.
import { defineComponent, type Component } from 'vue'
import { createMemoryHistory, createRouter, type RouteRecordRaw, type Router } from 'vue-router'
import { routeTable } from '../routeTable'

const Blank: Component = defineComponent({ name: 'BlankScreen', render: () => null })

export function addressOnlyRoutes(): RouteRecordRaw[] {
  return routeTable.map(({ path }) => ({ path, component: Blank }))
}

export function addressOnlyRouter(): Router {
  return createRouter({ history: createMemoryHistory(), routes: addressOnlyRoutes() })
}
