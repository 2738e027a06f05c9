#include "platform/gtk/navigation_guard.h"

#include <iostream>
#include <string_view>

#include "view_policy.h"

namespace corvane::gtk {

namespace {

constexpr std::size_t kShownAddress = 200;

const char* request_uri(WebKitURIRequest* request) {
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  return uri != nullptr ? uri : "";
}

gboolean decide(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                gpointer) {
  ViewLoad load = ViewLoad::kNavigation;
  const char* uri = "";
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      uri = request_uri(webkit_navigation_action_get_request(action));
      if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) load = ViewLoad::kNewWindow;
      break;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      uri = request_uri(webkit_response_policy_decision_get_request(response));
      // Only frame documents come here; the navigation action did not say which frame.
      load = webkit_response_policy_decision_is_main_frame_main_resource(response) != FALSE
                 ? ViewLoad::kMainFrameDocument
                 : ViewLoad::kSubframeDocument;
      break;
    }
    default:
      return FALSE;  // WebKit's own handling
  }
  if (may_load(load, uri)) return FALSE;  // WebKit's own handling from here
  // Refused addresses can be whole pictures as data: URLs; the start tells enough.
  const std::string_view shown(uri);
  std::cerr << "[shell] refused to load "
            << (shown.empty() ? "an unknown address" : shown.substr(0, kShownAddress))
            << (shown.size() > kShownAddress ? "…" : "")
            << (load == ViewLoad::kNewWindow ? " in a new window" : "")
            << (load == ViewLoad::kSubframeDocument ? " in a frame" : "") << '\n';
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace

void guard_navigation(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(decide), nullptr);
}

}  // namespace corvane::gtk
