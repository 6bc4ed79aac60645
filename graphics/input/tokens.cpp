#include "graphics/input/tokens.h"

#include <utility>

#include "graphics/text/utf8.h"

namespace graphics {
namespace {

constexpr unsigned char kEsc = 0x1b;
constexpr unsigned char kBel = 0x07;
// Waits before a cut-off sequence is taken as it is: a lone ESC as vim's
// ttimeoutlen has it, a sequence begun for a link that splits a reply.
constexpr int kEscapePatienceMs = 100;
constexpr int kSequencePatienceMs = 500;

InputEvent character(char32_t c) {
  InputEvent e;
  e.character = c;
  return e;
}

}  // namespace

Utf8Sequence utf8_at(std::string_view s) {
  const unsigned lead = static_cast<unsigned char>(s[0]);
  if (lead < 0x80) return {1, lead, true};
  // The text decoder's own checks; a multi-byte character is never its
  // replacement, and on a bad sequence it stops past the valid prefix.
  std::size_t end = 1;
  const char32_t c = text_detail::next_wide_char(s, end, lead);
  if (c != text_detail::kReplacement) return {end, c, true};
  const bool opens = lead >= 0xc2 && lead <= 0xf4;
  if (opens && end == s.size()) return {s.size(), 0, false};  // cut off inside one
  return {0, 0, false};
}

void InputTokenizer::feed(std::string_view bytes, std::vector<InputEvent>& out) {
  for (char b : bytes) byte(static_cast<unsigned char>(b), out);
}

// The UTF-8 bytes begun so far: whole characters out, bytes that begin
// none out as they are, a sequence still open kept (or, flushing, its
// bytes out as they are).
void InputTokenizer::utf8(std::vector<InputEvent>& out, bool flushing) {
  while (!utf8_.empty()) {
    const Utf8Sequence u = utf8_at(utf8_);
    if (u.complete) {
      out.push_back(character(u.character));
      utf8_.erase(0, u.length);
    } else if (u.length == 0 || flushing) {
      out.push_back(character(static_cast<unsigned char>(utf8_.front())));
      utf8_.erase(0, 1);
    } else {
      return;
    }
  }
}

void InputTokenizer::ground(unsigned char c, std::vector<InputEvent>& out) {
  if (c >= 0x80) {
    if (utf8_.empty()) ++begun_;
    utf8_ += static_cast<char>(c);
    utf8(out, false);
    return;
  }
  // A character that cannot continue the UTF-8 sequence ends it.
  utf8(out, true);
  if (c == kEsc) {
    ++begun_;
    state_ = State::kEscape;
    reply_ = expecting_;
    tainted_ = abandoned_ = false;
  } else {
    out.push_back(character(c));
  }
}

void InputTokenizer::collect(unsigned char c) {
  if (body_.size() < kLongest) {
    body_ += static_cast<char>(c);
  } else {
    too_long_ = true;
  }
}

// The sequence open thrown away; what comes next begins anew.
void InputTokenizer::drop() {
  body_.clear();
  too_long_ = false;
  reply_ = tainted_ = abandoned_ = false;
  state_ = State::kGround;
}

// Whether a reply cut off and past its patience takes the byte as its own.
bool InputTokenizer::reply_byte(unsigned char c) {
  switch (state_) {
    case State::kEscape:
      return c == '[' || c == '_' || c == 'P' || c == ']';
    case State::kCsi:
      return c >= 0x30 && c < 0x7f;
    case State::kString:
      return c > 0x20 && c < 0x7f;
    case State::kStringEsc:
      return true;  // ST, or a new sequence breaking the string off
    default:
      return false;
  }
}

void InputTokenizer::finish(InputEvent::Kind kind, char final, std::vector<InputEvent>& out) {
  // A reply is of use only while the terminal is asked, and only whole.
  const bool keep = !too_long_ && (!reply_ || (expecting_ && !tainted_ && !abandoned_));
  reply_ = tainted_ = abandoned_ = false;
  if (keep) {
    InputEvent e;
    e.kind = kind;
    e.final = final;
    e.body = std::move(body_);
    out.push_back(std::move(e));
  }
  body_.clear();
  too_long_ = false;
  state_ = State::kGround;
}

void InputTokenizer::byte(unsigned char c, std::vector<InputEvent>& out) {
  if (reply_ && c != kEsc) {
    if (abandoned_ && !reply_byte(c)) {
      // Not the rest of the reply: that is thrown away, the byte counts.
      drop();
      ground(c, out);
      return;
    }
    if (state_ == State::kCsi && (c < 0x20 || c >= 0x7f)) {
      tainted_ = true;  // no byte of a CSI, but inside a reply: no key either
      return;
    }
  }
  switch (state_) {
    case State::kGround:
      ground(c, out);
      return;
    case State::kEscape: {
      const bool broken = std::exchange(broken_, false);
      introducer_ = static_cast<char>(c);
      state_ = State::kGround;
      switch (c) {
        case '[':
          state_ = State::kCsi;
          return;
        case 'O':
          if (reply_) {  // no reply of ours: the ESC is none, the O a key
            reply_ = tainted_ = abandoned_ = false;
            ground(c, out);
            return;
          }
          state_ = State::kSs3;
          return;
        case '_':
          string_ = InputEvent::Kind::kApc;
          state_ = State::kString;
          return;
        case 'P':
          string_ = InputEvent::Kind::kDcs;
          state_ = State::kString;
          return;
        case ']':
          string_ = InputEvent::Kind::kOsc;
          state_ = State::kString;
          return;
        default:
          // Escape, then a key of its own (Alt+x, or Escape twice); an
          // ESC that broke a string off, or began a reply, is no key.
          if (!broken && !reply_) out.push_back(character(kEsc));
          reply_ = tainted_ = abandoned_ = false;
          ground(c, out);
          return;
      }
    }
    case State::kCsi:
      if (c == '[' && body_.empty() && !reply_) {  // the Linux console's F1..F5: ESC [ [ A..E
        body_.assign(1, '[');
        state_ = State::kLinux;
      } else if (c >= 0x20 && c < 0x40) {
        collect(c);
      } else if (c >= 0x40 && c < 0x7f) {
        finish(InputEvent::Kind::kCsi, static_cast<char>(c), out);
      } else {
        // No byte of a CSI: the sequence is broken off and dropped, and
        // the byte counts on its own.
        drop();
        ground(c, out);
      }
      return;
    case State::kLinux:
      if (c >= 0x40 && c < 0x7f) {
        finish(InputEvent::Kind::kCsi, static_cast<char>(c), out);
      } else {
        body_.clear();
        state_ = State::kGround;
        ground(c, out);
      }
      return;
    case State::kSs3:
      if (c >= 0x40 && c < 0x7f) {
        finish(InputEvent::Kind::kSs3, static_cast<char>(c), out);
      } else {
        out.push_back(character(kEsc));
        out.push_back(character('O'));
        state_ = State::kGround;
        ground(c, out);
      }
      return;
    case State::kString:
      if (c == kEsc) {
        state_ = State::kStringEsc;
      } else if (c == kBel && string_ == InputEvent::Kind::kOsc) {
        finish(string_, 0, out);
      } else {
        collect(c);
      }
      return;
    case State::kStringEsc:
      if (c == '\\') {
        finish(string_, 0, out);
      } else {
        // ESC ends a string as ST would, but not whole: dropped, and the
        // ESC begins what follows.
        drop();
        state_ = State::kEscape;
        broken_ = true;
        reply_ = expecting_;
        byte(c, out);
      }
      return;
  }
}

int InputTokenizer::patience_ms() const {
  if (reply_ && state_ != State::kGround) {
    return abandoned_ ? kReplyPatienceMs : kSequencePatienceMs;
  }
  switch (state_) {
    case State::kGround:
      return utf8_.empty() ? -1 : kEscapePatienceMs;
    case State::kEscape:
      return kEscapePatienceMs;
    case State::kCsi:
    case State::kSs3:
    case State::kString:
      return body_.empty() && !too_long_ ? kEscapePatienceMs : kSequencePatienceMs;
    case State::kLinux:
    case State::kStringEsc:
      return kSequencePatienceMs;
  }
  return -1;
}

void InputTokenizer::flush(std::vector<InputEvent>& out) {
  if (reply_ && state_ != State::kGround) {
    // A reply cut off gives no key: first it waits for the rest in its own
    // form only, then it is thrown away.
    if (abandoned_) {
      drop();
      broken_ = false;
    } else {
      abandoned_ = true;
    }
    return;
  }
  const bool bare = body_.empty() && !too_long_;
  switch (state_) {
    case State::kGround:
      break;
    case State::kEscape:
      if (!broken_) out.push_back(character(kEsc));
      break;
    case State::kCsi:
    case State::kSs3:
    case State::kString:
      if (bare) {
        out.push_back(character(kEsc));
        out.push_back(character(static_cast<unsigned char>(introducer_)));
      }
      break;
    case State::kLinux:
    case State::kStringEsc:
      break;
  }
  drop();
  broken_ = false;
  utf8(out, true);
}

std::vector<InputEvent> tokenize(std::string_view bytes) {
  InputTokenizer t;
  std::vector<InputEvent> out;
  t.feed(bytes, out);
  t.flush(out);
  return out;
}

}  // namespace graphics
