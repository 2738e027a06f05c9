#include "utf8.h"

namespace corvane::utf8 {

void append(std::string& out, std::uint32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

namespace {

// The sequence that starts at one byte: how many bytes it spans (a maximal
// subpart when ill-formed) and whether it is well formed.
struct Sequence {
  std::size_t length = 1;
  bool well_formed = true;
};

Sequence sequence_at(std::string_view in, std::size_t i) {
  const auto lead = static_cast<unsigned char>(in[i]);
  if (lead < 0x80) return {};
  // Length and the allowed range of the second byte, per the well-formed table.
  std::size_t length = 0;
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  }
  if (length == 0) return {1, false};
  std::size_t consumed = 1;
  while (consumed < length) {
    if (i + consumed >= in.size()) return {consumed, false};
    const auto byte = static_cast<unsigned char>(in[i + consumed]);
    const unsigned char min = consumed == 1 ? lo : 0x80;
    const unsigned char max = consumed == 1 ? hi : 0xBF;
    if (byte < min || byte > max) return {consumed, false};
    ++consumed;
  }
  return {length, true};
}

}  // namespace

std::string sanitize(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    const Sequence sequence = sequence_at(in, i);
    if (sequence.well_formed) {
      out.append(in.substr(i, sequence.length));
    } else {
      append(out, kReplacement);
    }
    i += sequence.length;
  }
  return out;
}

bool is_valid(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const Sequence sequence = sequence_at(bytes, i);
    if (!sequence.well_formed) return false;
    i += sequence.length;
  }
  return true;
}

}  // namespace corvane::utf8
