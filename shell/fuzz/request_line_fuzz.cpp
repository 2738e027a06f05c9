// Feeds arbitrary bytes to the request-line parser and checks what any
// answer must satisfy, whatever the input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "oauth/request_line.h"
#include "utf8.h"

namespace {

// UTF-8 forms of every white space character, written out independently of
// the parser's own table.
constexpr std::string_view kWhiteSpace[] = {
    "\t",     "\n",     "\v",     "\f",     "\r",     " ",      "\u0085", "\u00A0", "\u1680",
    "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008",
    "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000"};

void require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "request_line_fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string target = corvane::oauth::request_target(input);

  require(!target.empty(), "empty target");
  require(corvane::utf8::sanitize(target) == target, "target is not valid UTF-8");
  for (const std::string_view space : kWhiteSpace) {
    require(target.find(space) == std::string::npos, "target holds white space");
  }
  const std::string text = corvane::utf8::sanitize(input);
  require(target == "/" || text.substr(0, text.find('\n')).find(target) != std::string::npos,
          "target is not taken from the first line");
  require(corvane::oauth::request_target(text) == target, "decoding first changes the answer");
  require(corvane::oauth::request_target("GET " + target + " HTTP/1.1\r\n") == target,
          "target does not survive a request built around it");
  return 0;
}
