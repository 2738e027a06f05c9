#include "platform/gtk/scheme_handler.h"

#include <string>

#include "platform/gtk/gobject_ptr.h"
#include "request_resolver.h"
#include "view_policy.h"

namespace corvane::gtk {

namespace {

void fail(WebKitURISchemeRequest* request, const std::string& message) {
  GErrorPtr error{g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message.c_str())};
  webkit_uri_scheme_request_finish_error(request, error.get());
}

void serve(WebKitURISchemeRequest* request, gpointer user_data) {
  const auto& site = *static_cast<const InterfaceSite*>(user_data);
  const EmbeddedFiles& files = site.files;
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // Only the one fixed origin is ours; corvane://elsewhere/ is not served.
  if (uri == nullptr || !is_interface_address(uri)) {
    fail(request, "Unknown host");
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  const std::string resolved = resolve_request(
      path != nullptr ? path : "/", [&](std::string_view p) { return files.contains(p); });
  auto bytes = files.read(resolved);
  if (!bytes) {
    fail(request, "Damaged interface file: " + resolved);
    return;
  }
  const std::string content_type(content_type_for(resolved));
  GBytes* data = g_bytes_new(bytes->data(), bytes->size());
  auto stream = adopt(g_memory_input_stream_new_from_bytes(data));
  g_bytes_unref(data);

  auto response =
      adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(bytes->size())));
  webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
  webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
  // WebKit takes the type from the response object; the header is for scripts that read it.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  // On every file, not only the entry page: whatever WebKit treats as a
  // document (an SVG opened on its own, say) stays under the same policy.
  soup_message_headers_append(headers, "Content-Security-Policy", site.content_policy.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void register_interface_scheme(WebKitWebContext* context, const InterfaceSite& site) {
  const std::string scheme(kInterfaceScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve,
                                         const_cast<InterfaceSite*>(&site), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // A secure context gives the interface WebCrypto; CORS lets its module
  // scripts (loaded with crossorigin) and fetches work from this origin.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace corvane::gtk
