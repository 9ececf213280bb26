/*
 * Supplies the page script that turns clicks on links into open_url commands. The string is a
 * literal with static storage, so callers neither free nor copy it.
 */
#include "framework/plugins/link_interception_script.hpp"

namespace halvoren::framework::plugins {

const char* link_interception_script() {
    // Listening on window in the bubbling phase lets page handlers run first, so their
    // preventDefault is seen. composedPath also finds links inside open shadow trees.
    return R"JS((() => {
  const schemes = new Set(['http:', 'https:', 'mailto:', 'tel:']);
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event.composedPath().find((el) => el instanceof HTMLAnchorElement || el instanceof HTMLAreaElement);
    if (!link || !link.href) return;
    if (link.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try { url = new URL(link.href); } catch { return; }
    if (!schemes.has(url.protocol)) return;
    const internals = window.__HALVOREN_INTERNALS__;
    if (!internals) return;
    event.preventDefault();
    internals.invoke('plugin:opener|open_url', { url: url.href }).catch((e) => console.error('[opener] open failed', e));
  });
})();)JS";
}

}  // namespace halvoren::framework::plugins
