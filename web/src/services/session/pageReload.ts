/** A full load of the page at "/", not a route change: nothing of the old session stays in memory. */
export function reloadAtRoot(): void {
  window.location.assign('/')
}
