#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "result.h"

namespace corvane {

// One file of a table that the build-time embedder generates: Brotli bytes and
// the size they decompress to. Tables are sorted by path.
struct EmbeddedFile {
  std::string_view path;
  std::span<const unsigned char> compressed;
  std::size_t size;
};

class EmbeddedFiles {
 public:
  explicit EmbeddedFiles(std::span<const EmbeddedFile> table) : table_(table) {}

  [[nodiscard]] bool contains(std::string_view path) const { return find(path) != nullptr; }
  // The decompressed bytes; fails when there is no such file or its data is damaged.
  [[nodiscard]] Result<std::string> read(std::string_view path) const;

 private:
  [[nodiscard]] const EmbeddedFile* find(std::string_view path) const;
  std::span<const EmbeddedFile> table_;
};

// Fails when the data is damaged or does not come to exactly expected_size bytes.
Result<std::string> brotli_decompress(std::span<const unsigned char> compressed,
                                      std::size_t expected_size);

}  // namespace corvane
