#pragma once

#include <string>
#include <string_view>

namespace corvane {

// The interface is served from this one origin, under a scheme of its own
// that the shell registers with the web view.
inline constexpr std::string_view kInterfaceScheme = "corvane";
inline constexpr std::string_view kInterfaceOrigin = "corvane://localhost/";
static_assert(kInterfaceOrigin.starts_with(kInterfaceScheme) &&
              kInterfaceOrigin.substr(kInterfaceScheme.size()).starts_with("://"));

// The interface's pages: kInterfaceOrigin and every path below it. The
// address is compared as WebKit gives it, so another port, a user part or
// another spelling of the host is another origin and not the interface.
bool is_interface_address(std::string_view url);

// What the view is about to load. WebKit does not tell a navigation's frame
// before the request, only once the document's response has arrived.
enum class ViewLoad {
  kNavigation,         // some frame of the view is about to go to the address
  kNewWindow,          // the page asks for a window of its own
  kMainFrameDocument,  // the document for the view's own page has arrived
  kSubframeDocument,   // a document for a frame inside the page has arrived
};

// The view shows the interface and nothing else: no other address, no second
// window and no frames inside the page. Addresses for the user's browser go
// through the URL opener, never through the view.
bool may_load(ViewLoad load, std::string_view url);

// A fresh random key, as lowercase hex, for the bridge glue of the page's main frame.
std::string make_frame_key();

// Whether the bridge answers a message: the view must show the interface, and
// the message must carry the key that only the glue in the page's main frame
// was given (every frame can post to the handler; only that glue knows the key).
bool bridge_accepts(std::string_view page_url, std::string_view message_key,
                    std::string_view frame_key);

}  // namespace corvane
