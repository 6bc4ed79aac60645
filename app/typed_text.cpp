#include "app/typed_text.h"

#include <cstring>

#include "graphics/text/shape.h"
#include "graphics/text/utf8.h"

namespace dialogue {

std::size_t utf8_length(std::string_view text, std::size_t at) {
  if (const auto b = static_cast<unsigned char>(text[at]); b < 0x80) return b != 0;
  std::size_t end = at;
  char32_t code;
  return graphics::text_detail::decode(text, end, code) ? end - at : 0;
}

void clean(std::string_view bytes, std::string& text, bool& invalid, bool& nul) {
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t len = utf8_length(bytes, at);
    if (len == 0) {
      (bytes[at] == 0 ? nul : invalid) = true;
      text += '?';
      ++at;
    } else {
      text.append(bytes.data() + at, len);
      at += len;
    }
  }
}

int keep_chars(std::string_view text, int limit, std::string& kept, bool& capped) {
  int chars = 0;
  for (std::size_t at = 0; at < text.size() && chars <= limit; ++chars) {
    const std::size_t end = graphics::shape::next_cluster(text, at);
    if (chars < limit) {
      // Code points begin at bytes that are not continuation bytes.
      std::size_t cut = at;
      int points = 0;
      for (; cut < end; ++cut) {
        if ((static_cast<unsigned char>(text[cut]) & 0xC0) != 0x80 && ++points > 1 + kMaxMarks) {
          capped = true;
          break;
        }
      }
      kept.append(text.data() + at, cut - at);
    }
    at = end;
  }
  return chars;
}

std::size_t open_tail(std::string_view bytes) {
  for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
    const auto b = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((b & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    return len > back ? back : 0;
  }
  return 0;
}

void Raw::fold() {
  const std::string_view all(bytes, size);
  const std::size_t tail = open_tail(all);
  std::string text, kept;
  clean(all.substr(0, size - tail), text, invalid, nul);
  // The last character may go on: it is kept, cut, as it stands. Past
  // kMaxChars, store() finds the cuts among what is kept.
  bool cut = false;
  if (keep_chars(text, kMaxChars + 1, kept, cut) > kMaxChars) {
    // The bytes stay as they are, without the character the end cut in
    // two, which is past what is kept and no invalid UTF-8.
    overflow = true;
    size -= tail;
    return;
  }
  capped |= cut;
  kept.append(all.substr(size - tail));
  std::memcpy(bytes, kept.data(), kept.size());
  size = kept.size();
}

}  // namespace dialogue
