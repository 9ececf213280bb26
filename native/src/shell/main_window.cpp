/*
 * Keeps the main window's page in place and its window hidden rather than shown after a close
 * request. Each navigation decision is judged by address, page origin and user gesture, then left
 * to WebKit, opened outside or dropped.
 */
#include "shell/main_window.hpp"

#include "framework/bridge/navigation_policy.hpp"

namespace halvoren::shell {

namespace {
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    // Only navigations and new windows are judged; FALSE leaves responses to WebKit's default
    // handling.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    auto verdict = framework::bridge::judge_navigation(uri, framework::Application::page_origin,
                                                       webkit_navigation_action_is_user_gesture(action));
    // The type matters as well: a new-window request judged Stay falls through and is ignored, so
    // no second window opens.
    if (verdict == framework::bridge::NavigationVerdict::Stay && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
        return FALSE;
    if (verdict == framework::bridge::NavigationVerdict::OpenOutside)
        g_app_info_launch_default_for_uri_async(uri.c_str(), nullptr, nullptr, nullptr, nullptr);
    // Also reached after opening outside, so the page itself stays where it is. TRUE stops further
    // handling.
    webkit_policy_decision_ignore(decision);
    return TRUE;
}
}  // namespace

void keep_on_embedded_page(framework::Application& app) {
    if (WebKitWebView* view = app.web_view(main_window_label))
        g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
}

void show_main_window(framework::Application& app) { app.present_window(main_window_label); }

void hide_on_close(framework::Application&, GtkWindow* window, framework::WindowEvent event) {
    if (event == framework::WindowEvent::CloseRequested) gtk_widget_hide(GTK_WIDGET(window));
}

}  // namespace halvoren::shell
