#include "request_resolver.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>

namespace corvane {
namespace {

const std::set<std::string, std::less<>> kFiles{
    "/index.html",
    "/assets/index-DwrD3n_4.css",
    "/assets/index-B-uKt34H.js",
    "/assets/logo-DbOxwN2c.png",
    "/corvane.svg",
    "/about.html",
    "/docs/index.html",
    "/caf\xC3\xA9.txt",
    "/a b.txt",
    "/x\xEF\xBF\xBD.txt",
};

struct ResolveCase {
  const char* request;
  const char* expected;
};

std::ostream& operator<<(std::ostream& out, const ResolveCase& c) {
  return out << c.request;
}

class ResolveTest : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveTest, MapsRequestToFile) {
  const auto& [request, expected] = GetParam();
  const auto exists = [](std::string_view p) { return kFiles.contains(p); };
  EXPECT_EQ(resolve_request(request, exists), expected) << "request " << request;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ResolveTest,
    ::testing::Values(
        ResolveCase{"/", "/index.html"},  // empty after the slash is dropped
        ResolveCase{"", "/index.html"},
        ResolveCase{"/assets/index-DwrD3n_4.css", "/assets/index-DwrD3n_4.css"},
        ResolveCase{"/settings", "/index.html"},  // client route: entry page
        ResolveCase{"/settings/", "/index.html"}, ResolveCase{"/project/abc", "/index.html"},
        ResolveCase{"/about", "/about.html"},      // path + ".html"
        ResolveCase{"/about/", "/about.html"},     // one slash dropped first
        ResolveCase{"/docs", "/docs/index.html"},  // path + "/index.html"
        ResolveCase{"/docs/", "/docs/index.html"},
        ResolveCase{"/docs//", "/index.html"},              // only one slash is dropped
        ResolveCase{"/caf%C3%A9.txt", "/caf\xC3\xA9.txt"},  // percent-decoded
        ResolveCase{"/a%20b.txt", "/a b.txt"},
        ResolveCase{"/x%FF.txt", "/x\xEF\xBF\xBD.txt"},             // invalid UTF-8 becomes U+FFFD
        ResolveCase{"/assets/index-DwrD3n_4.css%", "/index.html"},  // stray % kept, no file
        ResolveCase{"/%2e%2e/etc/passwd", "/index.html"},           // no file outside the table
        ResolveCase{"/assets/", "/index.html"}));

struct TypeCase {
  const char* path;
  const char* type;
};

std::ostream& operator<<(std::ostream& out, const TypeCase& c) {
  return out << c.path;
}

class ContentTypeTest : public ::testing::TestWithParam<TypeCase> {};

TEST_P(ContentTypeTest, ByExtension) {
  EXPECT_EQ(content_type_for(GetParam().path), GetParam().type);
}

INSTANTIATE_TEST_SUITE_P(Table, ContentTypeTest,
                         ::testing::Values(TypeCase{"/index.html", "text/html"},
                                           TypeCase{"/assets/index-B-uKt34H.js", "text/javascript"},
                                           TypeCase{"/assets/index-DwrD3n_4.css", "text/css"},
                                           TypeCase{"/assets/logo-DbOxwN2c.png", "image/png"},
                                           TypeCase{"/corvane.svg", "image/svg+xml"},
                                           TypeCase{"/assets/m.woff2", "font/woff2"},
                                           TypeCase{"/assets/m.woff", "font/woff"},
                                           TypeCase{"/notes.bin", "application/octet-stream"}));

TEST(PercentDecode, LeavesBrokenEscapesAndDecodesValidOnes) {
  EXPECT_EQ(percent_decode("%41%4a%zz%4"), "AJ%zz%4");
  EXPECT_EQ(percent_decode("%E2%82"), "\xEF\xBF\xBD");  // truncated sequence
}

}  // namespace
}  // namespace corvane
