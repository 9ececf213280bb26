#pragma once
namespace halvoren::framework::plugins {

// Sends a primary-button click on a link that opens a new browsing context (target "_blank", or
// Ctrl or Shift held) to the system's handler through open_url instead of the web view. Meta or Alt
// held, or a default the page already prevented, leaves the click alone.
const char* link_interception_script();

}  // namespace halvoren::framework::plugins
