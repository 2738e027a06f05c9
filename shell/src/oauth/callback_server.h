#pragma once

#include <memory>
#include <string_view>

#include "command_table.h"
#include "events.h"

// The loopback listener that catches the browser's redirect after Google
// sign-in. The interface opens the sign-in page with redirect_uri
// http://127.0.0.1:<port>, and learns the full callback URL from an event.
namespace corvane::oauth {

inline constexpr std::string_view kCallbackEvent = "google-oauth-callback";

// Opens a one-shot listener on 127.0.0.1 and returns its port as a JSON
// string. A detached thread answers the first connection with a page that
// closes itself, emits kCallbackEvent with "http://127.0.0.1:<port><target>"
// (or "error:<description>" when accepting fails), then closes the port.
// `events` must not be null: the thread has no one else to tell.
CommandResult start_oauth_server(std::shared_ptr<EventEmitter> events);

// Adds "start_oauth_server" (no arguments) to the table.
void register_oauth_commands(CommandTable& table);

}  // namespace corvane::oauth
