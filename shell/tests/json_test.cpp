#include "json.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace corvane::json
