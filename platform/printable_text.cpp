/*
 * Strips control characters in two passes over the text: the first finds out whether the whole of
 * it is well-formed UTF-8, the second copies what may stay. A single bad sequence turns the entire
 * text into Latin-1, so the two readings are never mixed in one result.
 */
#include "platform/printable_text.h"

#include <cstddef>
#include <cstdint>

namespace kesp {

namespace {

// The length of the UTF-8 sequence at `at` and its code point, or 0 when
// the bytes there are not well-formed UTF-8.
size_t Utf8At(const std::string& s, size_t at, uint32_t& code) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char b = byte(at);
  size_t length;
  uint32_t min;
  if (b < 0x80) {
    code = b;
    return 1;
  } else if ((b & 0xE0) == 0xC0) {
    length = 2, code = b & 0x1F, min = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    length = 3, code = b & 0x0F, min = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    length = 4, code = b & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (at + length > s.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    code = code << 6 | (byte(at + i) & 0x3F);
  }
  // Overlong forms must fail here: C0 9B decodes to 1B, the escape character, but lies below the
  // two-byte minimum of 80.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

void AppendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else {
    // Two bytes are enough because the caller passes single Latin-1 bytes, at most FF: E9 becomes
    // C3 A9.
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The second range covers DEL and the C1 controls, among them 9B, a one-character form of ESC [.
bool IsControl(uint32_t code) { return code < 0x20 || (code >= 0x7F && code < 0xA0); }

}  // namespace

std::string PrintableText(const std::string& text) {
  bool utf8 = true;
  uint32_t code = 0;
  for (size_t at = 0; utf8 && at < text.size();) {
    const size_t n = Utf8At(text, at, code);
    utf8 = n > 0;
    at += n;
  }
  std::string out;
  for (size_t at = 0; at < text.size();) {
    size_t n = 1;
    if (utf8) {
      n = Utf8At(text, at, code);
    } else {
      code = static_cast<unsigned char>(text[at]);
    }
    if (!IsControl(code)) {
      if (utf8)
        out.append(text, at, n);
      else
        AppendUtf8(out, code);
    }
    at += n;
  }
  return out;
}

}  // namespace kesp
