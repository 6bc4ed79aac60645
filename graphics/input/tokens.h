// Terminal input as events: the one reader of what a terminal sends, keys
// and the answers to our queries alike. Bytes go in as they are read, in
// any cuts; a sequence cut off at the end of a read is kept and completed
// by the next one. What an event means (a key, a reply, nothing) is for
// its reader: keys.h maps events to key codes, the probe (query.h) picks
// out its replies.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace graphics {

struct InputEvent {
  enum class Kind : unsigned char {
    kCharacter,  // one character: a UTF-8 sequence, or a byte that is none
    kCsi,        // ESC [ body final
    kSs3,        // ESC O final
    kApc,        // ESC _ body ST
    kDcs,        // ESC P body ST
    kOsc,        // ESC ] body ST (or BEL)
  };
  Kind kind = Kind::kCharacter;
  // kCharacter: the code point; a byte that begins no valid UTF-8 sequence
  // is its own value (a Latin-1 terminal's character).
  char32_t character = 0;
  char final = 0;    // kCsi and kSs3
  std::string body;  // kCsi: the parameter and intermediate bytes; strings: their body
  friend bool operator==(const InputEvent&, const InputEvent&) = default;
};

class InputTokenizer {
 public:
  // A longer sequence is read to its end and dropped: no reply of ours,
  // no key, and the memory it can take stays bounded.
  static constexpr std::size_t kLongest = 4096;

  // Appends the events the bytes complete.
  void feed(std::string_view bytes, std::vector<InputEvent>& out);

  // How long to wait for more before a cut-off sequence is taken as it
  // is (flush), in milliseconds; -1 when nothing is cut off. Short after a
  // lone ESC (the Escape key, or a key's sequence cut off by the link), long
  // inside a sequence (a reply split by a slow link).
  int patience_ms() const;

  // Nothing more came: ESC alone is the Escape key, ESC and an introducer
  // alone are Alt with that character (ESC [: Alt+[), a cut-off UTF-8
  // sequence is its bytes as they are; a sequence begun further is dropped.
  void flush(std::vector<InputEvent>& out);

  // How many sequences (and UTF-8 characters) have begun so far: tells a
  // new cut-off sequence from one that is still waiting.
  unsigned long begun() const { return begun_; }

  // While the terminal is asked (query.h): a sequence that begins
  // meanwhile is a reply, and is finished or thrown away as one, never
  // read as keys, however its bytes are cut and whatever it holds. Whole
  // while still asked, it is an event, unless it held a byte no CSI holds
  // (NUL, 0xFF, a control): then, like one finished later, it is thrown
  // away. Its ESC followed by no introducer is no key either; the byte
  // after it counts. Cut off, it waits the sequence patience for the rest;
  // then, up to kReplyPatienceMs from its first byte, it takes only bytes
  // of its own form (an introducer, a CSI's parameters and final byte, a
  // string's printable characters but space), so that a key that is none
  // of those (Enter, Space) still counts; then it is dropped.
  void expect_replies(bool on) { expecting_ = on; }
  static constexpr int kReplyPatienceMs = 2000;

 private:
  enum class State : unsigned char { kGround, kEscape, kCsi, kLinux, kSs3, kString, kStringEsc };
  void byte(unsigned char c, std::vector<InputEvent>& out);
  void ground(unsigned char c, std::vector<InputEvent>& out);
  void utf8(std::vector<InputEvent>& out, bool flushing);
  void collect(unsigned char c);
  void finish(InputEvent::Kind kind, char final, std::vector<InputEvent>& out);
  bool reply_byte(unsigned char c);
  void drop();

  State state_ = State::kGround;
  InputEvent::Kind string_ = InputEvent::Kind::kApc;
  char introducer_ = 0;
  std::string body_;
  bool too_long_ = false;
  bool broken_ = false;  // the ESC pending broke a string off
  bool expecting_ = false;
  bool reply_ = false;      // the sequence open began while the terminal was asked
  bool tainted_ = false;    // ... and holds a byte no sequence holds
  bool abandoned_ = false;  // ... and its patience is over: only its own form continues it
  unsigned long begun_ = 0;
  std::string utf8_;  // a UTF-8 sequence begun
};

// The UTF-8 sequence at the start of s (s not empty): its length and
// character when complete; length 0 when s does not begin one (overlong
// forms, surrogates and values past U+10FFFF are none); the whole of s,
// incomplete, when s is cut off inside one.
struct Utf8Sequence {
  std::size_t length;
  char32_t character;
  bool complete;
};
Utf8Sequence utf8_at(std::string_view s);

// Events of bytes read whole: fed, then flushed.
std::vector<InputEvent> tokenize(std::string_view bytes);

}  // namespace graphics
