#include "oauth/request_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane::oauth {
namespace {

using namespace std::string_literals;

const std::string kReplacement = "\xEF\xBF\xBD";

struct Case {
  const char* name;
  std::string received;
  std::string target;
};

TEST(RequestLine, TargetIsSecondWordOfFirstLine) {
  const std::vector<Case> cases = {
      {"browser request", "GET /?code=4/0Ab&scope=email HTTP/1.1\r\nHost: x\r\n\r\n",
       "/?code=4/0Ab&scope=email"},
      {"tabs", "GET\t/tab\tHTTP/1.1\r\n", "/tab"},
      {"several spaces", "GET    /spaced    HTTP/1.1", "/spaced"},
      {"white space before the method", " \t GET /lead HTTP/1.1", "/lead"},
      {"third word ignored", "GET /one /two", "/one"},
      {"one word", "GET\r\n", "/"},
      {"one word and trailing spaces", "GET   \r\n", "/"},
      {"empty", "", "/"},
      {"only white space", " \t \r\n", "/"},
      {"empty first line", "\r\nGET /second HTTP/1.1", "/"},
      {"target only on second line", "GET\r\n/second", "/"},
      {"bare line feed", "GET /lf HTTP/1.1\nHost: x", "/lf"},
      {"no line feed", "GET /nolf", "/nolf"},
      {"carriage return alone at end", "GET /cr\r", "/cr"},
      {"two carriage returns before line feed", "GET /crcr\r\r\n", "/crcr"},
      {"carriage return inside the line separates", "GET /a\rb HTTP/1.1", "/a"},
      {"percent escapes kept", "GET /cb?code=4%2F0A%20x&scope=a%20b HTTP/1.1",
       "/cb?code=4%2F0A%20x&scope=a%20b"},
      {"no leading slash kept", "GET http://other.example/x HTTP/1.1", "http://other.example/x"},
      {"asterisk", "OPTIONS * HTTP/1.1", "*"},
      {"NUL is not white space", "GET /a\0b HTTP/1.1"s, "/a\0b"s},
      {"invalid byte",
       "GET /a\xFF"
       "b HTTP/1.1",
       "/a" + kReplacement + "b"},
      {"truncated sequence is one replacement", "GET /\xE2\x82z", "/" + kReplacement + "z"},
      {"overlong lead replaced byte by byte", "GET /\xF0\x80\x80z",
       "/" + kReplacement + kReplacement + kReplacement + "z"},
      {"invalid method still counts as a word", "\xC0 /m", "/m"},
      {"ideographic space and no-break space", "GET\u3000/wide\u00A0HTTP/1.1", "/wide"},
      {"next line, line separator", "GET\u0085/nel\u2028HTTP/1.1", "/nel"},
      {"ogham and en quad", "GET\u1680/ogham\u2000x", "/ogham"},
      {"vertical tab and form feed", "GET\v/vt\fx", "/vt"},
      {"narrow and math spaces", "GET\u202F/narrow\u205Fx", "/narrow"},
      {"zero width space is not white space", "GET /a\u200Bb x", "/a\u200Bb"},
      {"long target not cut", "GET /" + std::string(9000, 'a') + " HTTP/1.1",
       "/" + std::string(9000, 'a')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(request_target(c.received), c.target);
  }
}

}  // namespace
}  // namespace corvane::oauth
