#include "json.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace corvane::json {
namespace {

TEST(JsonQuote, EscapesAndRepairs) {
  EXPECT_EQ(quote("plain"), "\"plain\"");
  EXPECT_EQ(quote("a\"b\\c\n\t\x01"), "\"a\\\"b\\\\c\\n\\t\\u0001\"");
  EXPECT_EQ(quote("caf\xC3\xA9"), "\"caf\xC3\xA9\"");
  EXPECT_EQ(quote("bad\xFF"), "\"bad\xEF\xBF\xBD\"");
}

TEST(JsonParseString, ReadsWhatQuoteWrites) {
  for (const char* text :
       {"", "x", "a\"b\\c\n", "\xF0\x9F\x92\xA1 idea", "http://127.0.0.1:1/?a=%20"}) {
    const auto parsed = parse_string(quote(text));
    ASSERT_TRUE(parsed) << text;
    EXPECT_EQ(*parsed, text);
  }
  EXPECT_EQ(parse_string("\"\\u00e9\\ud83d\\udca1\"").value_or(""), "\xC3\xA9\xF0\x9F\x92\xA1");
  EXPECT_EQ(parse_string("\"\\ud83d\"").value_or(""), "\xEF\xBF\xBD");  // lone surrogate
}

TEST(JsonParseString, RejectsWhatIsNotOneString) {
  for (const char* text : {"", "\"", "42", "\"a\" \"b\"", "\"\\x\"", "\"\\u12\"", "\"a\nb\""}) {
    EXPECT_FALSE(parse_string(text).has_value()) << text;
  }
}

TEST(JsonReadObject, GivesRawMemberTextsOfOneObject) {
  const auto members = read_object(R"( {"a": [1, {"b": null}], "c" : "d\"e"} )");
  ASSERT_TRUE(members);
  EXPECT_EQ(members->size(), 2U);
  EXPECT_EQ(members->at("a"), R"([1, {"b": null}])");
  EXPECT_EQ(members->at("c"), R"("d\"e")");
  for (const char* bad : {"", "[]", "{", R"({"a":1,"a":2})", R"({"a":1} x)", R"({"a":01})",
                          R"({a:1})", R"({"a":[1,]})"}) {
    EXPECT_FALSE(read_object(bad)) << bad;
  }
}

TEST(JsonReadArray, GivesRawElementTextsOfOneArray) {
  const auto elements = read_array(R"([ {"name":"a"}, "x", 2.5e3 ])");
  ASSERT_TRUE(elements);
  EXPECT_EQ(*elements, (std::vector<std::string_view>{R"({"name":"a"})", R"("x")", "2.5e3"}));
  EXPECT_TRUE(read_array("[]").value_or(std::vector<std::string_view>{"x"}).empty());
  // Nesting past the limit is refused even when well formed.
  const std::string deep = std::string(100, '[') + std::string(100, ']');
  for (const char* bad : {"", "{}", "[", "[1,]", "[1] [2]", deep.c_str()}) {
    EXPECT_FALSE(read_array(bad)) << bad;
  }
}

}  // namespace
}  // namespace corvane::json
