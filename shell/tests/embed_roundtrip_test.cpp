#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "embedded_files.h"

namespace corvane::embedded {
std::span<const EmbeddedFile> test_files();
}

namespace corvane {
namespace {

std::string read_fixture(const std::string& relative) {
  std::ifstream in(std::filesystem::path(CORVANE_FIXTURES) / "embed" / relative, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(EmbedRoundTrip, EveryFileComesBackByteForByte) {
  const EmbeddedFiles files(embedded::test_files());
  for (const char* relative : {"index.html", "about.html", "docs/index.html", "assets/app.css",
                               "assets/empty.js", "assets/noise.png"}) {
    const auto bytes = files.read(std::string("/") + relative);
    ASSERT_TRUE(bytes) << relative << ": " << bytes.error().text;
    EXPECT_EQ(*bytes, read_fixture(relative)) << relative;
  }
}

TEST(EmbedRoundTrip, TableIsSortedAndKeyedByAbsolutePath) {
  const auto table = embedded::test_files();
  ASSERT_EQ(table.size(), 6U);
  for (std::size_t i = 1; i < table.size(); ++i) EXPECT_LT(table[i - 1].path, table[i].path);
  for (const auto& file : table) EXPECT_EQ(file.path.front(), '/');
  EXPECT_FALSE(EmbeddedFiles(table).contains("index.html"));
  const auto missing = EmbeddedFiles(table).read("/missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text, "no embedded file /missing");
}

TEST(EmbedRoundTrip, DamagedDataIsReportedNotServed) {
  const auto table = embedded::test_files();
  const auto& css = *std::find_if(table.begin(), table.end(), [](const EmbeddedFile& f) {
    return f.path == "/assets/app.css";
  });
  std::vector<unsigned char> damaged(css.compressed.begin(), css.compressed.end());
  damaged.resize(damaged.size() / 2);
  EXPECT_FALSE(brotli_decompress(damaged, css.size));
  EXPECT_FALSE(brotli_decompress(css.compressed, css.size + 1));
}

}  // namespace
}  // namespace corvane
