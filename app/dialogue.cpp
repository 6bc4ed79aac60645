#include "app/dialogue.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>

#include "app/console.h"
#include "app/typed_text.h"
#include "graphics/input/signals.h"
#include "graphics/text/shape.h"
#include "graphics/text/utf8.h"

namespace dialogue {
namespace {

// "chartmaker: " and the parts, as one line.
template <class... Parts>
std::string line(const Parts&... parts) {
  std::string s = "chartmaker: ";
  ((s += parts), ...);
  s += '\n';
  return s;
}

// Stores raw into slot: at most kMaxChars characters (grapheme clusters),
// each cut to 1 + kMaxMarks code points, each invalid byte and NUL as '?',
// in Unicode normalisation form C, so that a letter typed as a base and a
// combining mark is stored as the precomposed letter. Returns the remarks,
// whole lines, when the text was shortened, cut or not valid UTF-8; `what`
// names it ("the title", "label 3").
std::string store(const Raw& raw, char* slot, const std::string& what) {
  bool invalid = raw.invalid, nul = raw.nul, capped = raw.capped;
  std::string valid, kept;
  clean(std::string_view(raw.bytes, raw.size), valid, invalid, nul);
  valid = graphics::shape::nfc(valid);
  const bool shortened = keep_chars(valid, kMaxChars, kept, capped) > kMaxChars || raw.overflow;
  static_assert(std::size_t{4} * (1 + kMaxMarks) * kMaxChars < charts::kLabelSize);
  std::memcpy(slot, kept.data(), kept.size());
  slot[kept.size()] = '\0';

  std::string remarks;
  const std::string shown = '"' + visible(kept) + '"';
  if (invalid) remarks += line(what, " is not valid UTF-8; stored as ", shown);
  if (nul) remarks += line(what, " holds a NUL byte, which a text cannot; stored as ", shown);
  if (capped) {
    const std::string marks = std::to_string(kMaxMarks);
    remarks += line(what, " has a character of more than ", marks, " marks, which keeps its first ",
                    marks, "; stored as ", shown);
  }
  if (shortened) {
    remarks += line(what, " was longer than ", std::to_string(kMaxChars),
                    " characters and was shortened to ", shown);
  }
  return remarks;
}

void store(const Raw& raw, char* slot, const std::string& what, Console& console) {
  if (const std::string remarks = store(raw, slot, what); !remarks.empty()) {
    console.remark(remarks);
  }
}

// Reads the rest of the line (the line break not kept, nor a CR right
// before it). False when the input had already ended.
bool read_line(Console& in, Raw& raw) {
  int c = in.get();
  if (c == Traits::eof()) {
    return false;
  }
  bool cr = false;  // a CR waits to see whether the line ends after it
  for (; c != Traits::eof() && c != '\n'; c = in.get()) {
    if (raw.overflow) {
      in.drop_line();  // nothing more is kept
      break;
    }
    if (cr) {
      raw.add('\r');
    }
    cr = c == '\r';
    if (!cr) {
      raw.add(static_cast<char>(c));
    }
  }
  return true;
}

// Skips white space, line breaks included. False at the end of the input.
[[gnu::always_inline]] inline bool skip_space(Console& in) {
  int c;
  while ((c = in.peek()) != Traits::eof() && is_space(c)) {
    in.get();
  }
  return c != Traits::eof();
}

// Reads one word: a run of bytes that are not white space. The white space
// that ends it stays unread.
bool read_word(Console& in, Raw& raw) {
  if (!skip_space(in)) {
    return false;
  }
  int c;
  while ((c = in.peek()) != Traits::eof() && !is_space(c)) {
    raw.add(static_cast<char>(in.get()));
  }
  return true;
}

enum class Number { kEnd, kNotANumber, kOk };

// A number as typed: its sign and magnitude, the magnitude held at a cap
// so that a number of any length is compared rightly with small bounds.
struct Whole {
  bool negative = false;
  long long magnitude = 0;
};
constexpr long long kCap = 1'000'000'000'000LL;

// The digits of a number, a character at a time.
struct NumberText {
  Whole number;
  bool digits = false, other = false, first = true;
  void add(char c) {
    if (first && (c == '+' || c == '-')) {
      number.negative = c == '-';
    } else if (c >= '0' && c <= '9') {
      digits = true;
      number.magnitude = std::min(kCap, number.magnitude * 10 + (c - '0'));
    } else {
      other = true;
    }
    first = false;
  }
};

// Whether a number read is a value: from 0 to kMaxValue, "-0" included.
bool in_range(const Whole& v) {
  return (v.magnitude == 0 || !v.negative) && v.magnitude <= kMaxValue;
}

[[gnu::always_inline]] inline Number read_number(Console& in, Whole& number) {
  if (!skip_space(in)) {
    return Number::kEnd;
  }
  NumberText text;
  if (const std::string_view word = in.word_at_hand(); !word.empty()) {
    for (char c : word) text.add(c);
  } else {
    for (int c; (c = in.peek()) != Traits::eof() && !is_space(c); in.get()) {
      text.add(static_cast<char>(c));
    }
  }
  number = text.number;
  return text.digits && !text.other ? Number::kOk : Number::kNotANumber;
}

}  // namespace

std::string visible(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  std::string shown;
  shown.reserve(text.size());
  const auto escape = [&](const char* prefix, unsigned code, int digits) {
    shown += prefix;
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) shown += kHex[(code >> shift) & 0xF];
  };
  for (std::size_t at = 0; at < text.size();) {
    const unsigned b = s[at];
    const std::size_t len = utf8_length(text, at);
    char32_t code = 0;  // of a character past ASCII
    if (len > 1) {
      std::size_t end = at;
      graphics::text_detail::decode(text, end, code);
    }
    if (code >= 0x80 && code <= 0x9F) {
      escape("\\u00", code, 2);  // a C1 control
    } else if ((code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069)) {
      // A bidirectional embedding, override or isolate, which would
      // reorder the rest of the line on a terminal that lays out
      // bidirectional text, and so make the remark read otherwise.
      escape("\\u", code, 4);
    } else if (b == '\t' || b == '\n' || b == '\r' || b == '\\') {
      shown += '\\';
      shown += b == '\t' ? 't' : b == '\n' ? 'n' : b == '\r' ? 'r' : '\\';
    } else if (len == 0 || b < 0x20 || b == 0x7F) {
      escape("\\x", b, 2);  // a C0 control, DEL, or a byte that is not UTF-8
    } else {
      shown.append(text.data() + at, len);
    }
    at += len == 0 ? 1 : len;
  }
  return shown;
}

std::string window_title(std::string_view title) {
  std::string kept;
  for (std::size_t at = 0; at < title.size();) {
    const std::size_t len = utf8_length(title, at);
    const auto b = static_cast<unsigned char>(title[at]);
    char32_t code = b;
    if (len > 1) {
      std::size_t end = at;
      graphics::text_detail::decode(title, end, code);
    }
    if (len != 0 && code >= 0x20 && code != 0x7F && !(code >= 0x80 && code <= 0x9F)) {
      kept.append(title.data() + at, len);
    }
    at += len == 0 ? 1 : len;
  }
  return kept.empty() ? "Chart maker" : kept + " \u2014 Chart maker";
}

// SIGCONT caught (the signal table's continue row) without SA_RESTART,
// and blocked except while a read waits, so that a continue is never lost:
// one that comes before the wait is seen as it begins, one during the wait
// ends it.
class InputBuffer::ContinueWatch {
 public:
  ContinueWatch() {
    if (!graphics::signals::install(graphics::signals::Scope::kContinue)) return;
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, SIGCONT);
    if (::pthread_sigmask(SIG_BLOCK, &only, &old_mask_) != 0) {
      graphics::signals::uninstall();
      return;
    }
    waiting_ = old_mask_;
    sigdelset(&waiting_, SIGCONT);
    watching_ = true;
  }
  ~ContinueWatch() {
    if (!watching_) return;
    // The old action first, so that a continue still held back is taken
    // the old way when the mask lets it through.
    graphics::signals::uninstall();
    ::pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
  }
  ContinueWatch(const ContinueWatch&) = delete;
  ContinueWatch& operator=(const ContinueWatch&) = delete;

  bool watching() const { return watching_; }

  // Waits for input with SIGCONT let through; false when a signal ended
  // the wait (a continue held back since the last one ends it at once).
  bool wait(int fd) const {
    pollfd ready{fd, POLLIN, 0};
    return ::ppoll(&ready, 1, nullptr, &waiting_) >= 0 || errno != EINTR;
  }

  // A read with SIGCONT let through: a stop between the wait and the read
  // drops the line the wait saw, and the continue must end this read then.
  ssize_t read(int fd, char* into, std::size_t size) const {
    sigset_t held;
    ::pthread_sigmask(SIG_SETMASK, &waiting_, &held);
    const ssize_t got = ::read(fd, into, size);
    const int error = errno;
    ::pthread_sigmask(SIG_SETMASK, &held, nullptr);
    errno = error;
    return got;
  }

 private:
  sigset_t old_mask_{};
  sigset_t waiting_{};  // the old mask with SIGCONT let through, for the waits
  bool watching_ = false;
};

InputBuffer::InputBuffer(int fd) : fd_(fd) {}

InputBuffer::~InputBuffer() = default;

void InputBuffer::on_resume(std::function<void()> hook) {
  resume_ = std::move(hook);
  if (!resume_) {
    watch_.reset();
  } else if (watch_ == nullptr && isatty(fd_) != 0) {
    watch_ = std::make_unique<ContinueWatch>();
    if (!watch_->watching()) watch_.reset();
  }
}

ssize_t InputBuffer::read_block() {
  if (watch_ == nullptr) {
    ssize_t got;
    do {
      got = ::read(fd_, buffer_, sizeof buffer_);
    } while (got < 0 && errno == EINTR);
    return got;
  }
  for (;;) {
    if (graphics::signals::continued()) resume_();
    if (!watch_->wait(fd_)) continue;
    const ssize_t got = watch_->read(fd_, buffer_, sizeof buffer_);
    if (got >= 0 || errno != EINTR) return got;
  }
}

InputBuffer::int_type InputBuffer::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  if (ended_) return traits_type::eof();
  const ssize_t got = read_block();
  if (got <= 0) {
    if (got < 0) error_ = errno;
    ended_ = true;
    return traits_type::eof();
  }
  setg(buffer_, buffer_, buffer_ + got);
  return traits_type::to_int_type(*gptr());
}

namespace {

// The line of the last prompt that the answer follows, written again. Every
// remark made is out before a read waits, so only the prompt is due.
void ask_again(std::string_view asked, std::ostream& out) {
  const std::size_t end = asked.size() - (asked.ends_with('\n') ? 1 : 0);
  const std::size_t start = asked.rfind('\n', end == 0 ? 0 : end - 1);
  if (start != std::string_view::npos && start < end) asked.remove_prefix(start + 1);
  out << asked;
  out.flush();
}

}  // namespace

bool readchart(std::istream& in, std::ostream& out, std::ostream& err, Label* lab,
               std::int16_t* value, std::int16_t& n, std::int32_t& totval, std::int16_t& max) {
  // The console itself is not lent to the hook: a console whose address
  // escapes must be reloaded after every call, which costs a fifth of the
  // time on a million mistyped lines.
  std::string asked;
  Console console(in, out, err, asked);
  auto* input = dynamic_cast<InputBuffer*>(in.rdbuf());
  if (input != nullptr) input->on_resume([&asked, &out] { ask_again(asked, out); });
  struct Unhook {
    InputBuffer* input;
    ~Unhook() {
      if (input != nullptr) input->on_resume(nullptr);
    }
  } unhook{input};
  console.prompt("Title of chart?...\n");
  Raw title;
  if (!read_line(console, title)) {
    return false;
  }
  store(title, lab[0], "the title", console);

  console.prompt(" Total no. of values? ( < 8)...");
  Whole count;
  for (;;) {
    Number got = read_number(console, count);
    if (got == Number::kEnd) {
      return false;
    }
    if (got == Number::kNotANumber) {
      static const std::string not_a_count =
          line("a whole number is expected for the count; type it again");
      console.remark(not_a_count);
      console.drop_line();
      continue;
    }
    if (!count.negative && count.magnitude > kMaxCount) {
      continue;  // silently, as ever
    }
    break;
  }
  n = count.negative ? 0 : static_cast<std::int16_t>(count.magnitude);

  console.prompt("To get a sectorgraph; Type label and corresponding value:");
  for (std::int16_t i = 1; i <= n; ++i) {
    console.prompt(" \n", i, ")...");
    Raw word;
    if (!read_word(console, word)) {
      return false;
    }
    const std::string item = std::to_string(i);
    store(word, lab[i], "label " + item, console);

    const std::string not_a_number =
        line("a whole number is expected for the value of item ", item, "; type it again");
    // Where the label's line goes on past the word that is not a number
    // ("green apple 10"), the label was likely meant as two words.
    const std::string one_word = line("a whole number is expected for the value of item ", item,
                                      " (a label is one word); type it again");
    bool label_line = console.word_follows_on_line();
    const std::string out_of_range =
        line("the value of item ", item, " must be a whole number from 0 to ",
             std::to_string(kMaxValue), "; type it again");
    Whole v;
    for (;;) {
      Number got = read_number(console, v);
      if (got == Number::kEnd) {
        return false;
      }
      if (got == Number::kOk && in_range(v)) {
        break;
      }
      if (got == Number::kNotANumber && label_line) {
        // The line's rest tells which remark it gets, so it is dropped first.
        console.remark(console.drop_line_with_words() ? one_word : not_a_number);
      } else {
        console.remark(got == Number::kNotANumber ? not_a_number : out_of_range);
        console.drop_line();
      }
      label_line = false;
    }
    value[i] = static_cast<std::int16_t>(v.magnitude);
    if (value[i] > max) {
      max = value[i];
    }
    totval += value[i];
  }
  return true;
}

ValueCheck check_value(std::string_view word, std::int16_t& value) {
  NumberText text;
  for (char c : word) text.add(c);
  if (!text.digits || text.other) return ValueCheck::kNotANumber;
  if (!in_range(text.number)) return ValueCheck::kOutOfRange;
  value = static_cast<std::int16_t>(text.number.magnitude);
  return ValueCheck::kOk;
}

struct Text::Bytes {
  Raw raw;
};

Text::Text() : bytes_(std::make_unique<Bytes>()) {}

Text::~Text() = default;

void Text::add(char c) { bytes_->raw.add(c); }

void Text::add(std::string_view bytes) {
  Raw& raw = bytes_->raw;
  for (std::size_t at = 0; at < bytes.size() && !raw.overflow; ++at) raw.add(bytes[at]);
}

void Text::clear() {
  Raw& raw = bytes_->raw;
  raw.size = 0;
  raw.overflow = raw.invalid = raw.nul = raw.capped = false;
}

bool Text::valid() const {
  const Raw& raw = bytes_->raw;
  bool invalid = raw.invalid, nul = raw.nul;
  std::string cleaned;
  clean(std::string_view(raw.bytes, raw.size), cleaned, invalid, nul);
  return !invalid && !nul;
}

std::string Text::kept_bytes() const { return std::string(bytes_->raw.bytes, bytes_->raw.size); }

std::string Text::store(char* slot, const std::string& what) const {
  return dialogue::store(bytes_->raw, slot, what);
}

}  // namespace dialogue
