#include "embedded_files.h"

#include <brotli/decode.h>

#include <algorithm>

namespace corvane {

const EmbeddedFile* EmbeddedFiles::find(std::string_view path) const {
  const auto it =
      std::lower_bound(table_.begin(), table_.end(), path,
                       [](const EmbeddedFile& f, std::string_view p) { return f.path < p; });
  return it != table_.end() && it->path == path ? &*it : nullptr;
}

Result<std::string> EmbeddedFiles::read(std::string_view path) const {
  const EmbeddedFile* file = find(path);
  if (file == nullptr) return Error{0, "no embedded file " + std::string(path)};
  return brotli_decompress(file->compressed, file->size);
}

Result<std::string> brotli_decompress(std::span<const unsigned char> compressed,
                                      std::size_t expected_size) {
  std::string out(expected_size, '\0');
  std::size_t decoded = expected_size;
  const auto result = BrotliDecoderDecompress(compressed.size(), compressed.data(), &decoded,
                                              reinterpret_cast<std::uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != expected_size) {
    return Error{0, "damaged embedded data"};
  }
  return out;
}

}  // namespace corvane
