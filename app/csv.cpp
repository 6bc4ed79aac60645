#include "app/csv.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

#include "graphics/text/utf8.h"

namespace csv {
namespace {

// The first row is read whole before the separator is chosen, up to this
// much; a longer one chooses from what came.
constexpr std::size_t kFirstRowBytes = 1 << 16;
// What a message quotes of a value or an extra field; a value's check
// needs no more (a longer one is out of range or no number).
constexpr std::size_t kQuotedBytes = 64;
// What the first row's value field is judged on as a header: a column's
// name is far shorter, and a longer field is no name.
constexpr std::size_t kHeaderBytes = 1024;

bool is_blank(char c, char separator) { return c == ' ' || (c == '\t' && separator != '\t'); }

// The text of a field kept for a value or a message: its first bytes, and
// whether there were more.
struct Short {
  explicit Short(std::size_t bytes = kQuotedBytes) : cap(bytes) {}
  std::size_t cap;
  std::string text;
  bool longer = false;
  void add(char c) {
    if (text.size() < cap) {
      text += c;
    } else {
      longer = true;
    }
  }
  void add(std::string_view bytes) {
    const std::size_t room = cap - text.size();
    text.append(bytes.substr(0, room));
    longer |= bytes.size() > room;
  }
  void clear() {
    text.clear();
    longer = false;
  }
  std::string shown() const { return '"' + dialogue::visible(text) + (longer ? "\"..." : "\""); }
};

// The zeros of Unicode's decimal digits (general category Nd, Unicode
// 14), each the first of ten in a row.
constexpr std::array<char32_t, 66> kDigitZeros = {
    0x30,    0x660,   0x6F0,   0x7C0,   0x966,   0x9E6,   0xA66,   0xAE6,   0xB66,   0xBE6,
    0xC66,   0xCE6,   0xD66,   0xDE6,   0xE50,   0xED0,   0xF20,   0x1040,  0x1090,  0x17E0,
    0x1810,  0x1946,  0x19D0,  0x1A80,  0x1A90,  0x1B50,  0x1BB0,  0x1C40,  0x1C50,  0xA620,
    0xA8D0,  0xA900,  0xA9D0,  0xA9F0,  0xAA50,  0xABF0,  0xFF10,  0x104A0, 0x10D30, 0x11066,
    0x110F0, 0x11136, 0x111D0, 0x112F0, 0x11450, 0x114D0, 0x11650, 0x116C0, 0x11730, 0x118E0,
    0x11950, 0x11C50, 0x11D50, 0x11DA0, 0x16A60, 0x16AC0, 0x16B50, 0x1D7CE, 0x1D7D8, 0x1D7E2,
    0x1D7EC, 0x1D7F6, 0x1E140, 0x1E2F0, 0x1E950, 0x1FBF0};

bool is_digit(char32_t c) {
  const auto after = std::upper_bound(kDigitZeros.begin(), kDigitZeros.end(), c);
  return after != kDigitZeros.begin() && c - *std::prev(after) < 10;
}

// Whether the first row's value field is a column's name, so that the row
// is a header: text, valid UTF-8, with no digit of any script and no
// control character but a tab or a line break (a spreadsheet's cell may
// hold them). Anything else is meant as a value, and is one or an error:
// "10.5", "1,5" or "1e3" is a number of another kind, bytes in another
// encoding or an escape sequence no column's name, and none of them may
// take an item away unsaid.
bool names_a_column(const Short& field) {
  if (field.longer) return false;
  const std::string_view text = field.text;
  for (std::size_t at = 0; at < text.size();) {
    char32_t c = 0;
    if (!graphics::text_detail::decode(text, at, c)) return false;
    if ((c < 0x20 && c != '\t' && c != '\n') || (c >= 0x7F && c <= 0x9F) || is_digit(c)) {
      return false;
    }
  }
  return true;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The rows, fed a byte at a time once line breaks are made LF and the byte
// order mark is gone. feed() and end() return false at the first error.
class Rows {
 public:
  Rows(std::string_view name, dialogue::Label* lab, std::int16_t* value, std::int16_t& n,
       std::int32_t& totval, std::int16_t& max, Result& result)
      : name_(dialogue::visible(name)),
        lab_(lab),
        value_(value),
        n_(n),
        totval_(totval),
        max_(max),
        result_(result) {
    start_row();
  }

  void set_separator(char c) { separator_ = c; }

  bool feed(char c) {
    switch (state_) {
      case State::kStart:  // before a field's first byte
        if (is_blank(c, separator_)) return true;
        if (c == '"') {
          nonblank_ = true;
          state_ = State::kQuoted;
          return true;
        }
        if (c == separator_ || c == '\n') return end_field(c);
        state_ = State::kUnquoted;
        return add(c);
      case State::kUnquoted:
        if (c == separator_ || c == '\n') return end_field(c);
        if (is_blank(c, separator_)) {
          // Kept only if more of the field follows. More of them than a
          // message quotes change nothing: a label is shortened with them
          // or without, a value is no number either way.
          if (blanks_.size() < kQuotedBytes) blanks_ += c;
          return true;
        }
        for (char blank : std::exchange(blanks_, {})) add(blank);
        return add(c);
      case State::kQuoted:
        if (c == '"') {
          state_ = State::kQuote;
          return true;
        }
        return add(c);
      case State::kQuote:  // a quote in a quoted field: doubled, or the end
        if (c == '"') {
          state_ = State::kQuoted;
          return add(c);
        }
        state_ = State::kAfterQuote;
        [[fallthrough]];
      case State::kAfterQuote:
        if (c == separator_ || c == '\n') return end_field(c);
        if (is_blank(c, separator_)) return true;
        return fail(field_line_, field_,
                    "text after the closing quote: " + shown(std::string(1, c)) +
                        " (a quote inside a quoted field is written twice)");
    }
    return true;
  }

  // A run of bytes without CR or NUL: the ordinary bytes inside a field
  // go in at once, the rest a byte at a time.
  bool feed(std::string_view run) {
    for (std::size_t at = 0; at < run.size();) {
      std::size_t end = at;
      if (state_ == State::kStart && field_ == 1) {
        // Blank lines before a row are nothing but lines.
        int lines = 0;
        for (; end < run.size() && (run[end] == '\n' || is_blank(run[end], separator_)); ++end) {
          lines += run[end] == '\n';
        }
        if (end > at) {
          line_ += lines;
          row_line_ = field_line_ = value_line_ = line_;
          at = end;
          continue;
        }
      }
      if (state_ == State::kQuoted) {
        while (end < run.size() && run[end] != '"' && run[end] != '\n') ++end;
      } else if (state_ == State::kUnquoted) {
        while (end < run.size() && run[end] != separator_ && run[end] != '\n' &&
               !is_blank(run[end], separator_)) {
          ++end;
        }
      }
      if (end == at) {
        if (!feed(run[at++])) return false;
        continue;
      }
      if (state_ == State::kUnquoted) {
        for (char blank : std::exchange(blanks_, {})) add(blank);
      }
      add(run.substr(at, end - at));
      at = end;
    }
    return true;
  }

  // At the end of the input.
  bool end() {
    if (state_ == State::kQuoted) {
      return fail(field_line_, field_, "the quote that opens the field is never closed");
    }
    if (state_ != State::kStart || field_ > 1) return end_field('\n');
    return true;
  }

  bool fail(int line, int field, const std::string& message) {
    result_.error =
        name_ + ":" + std::to_string(line) + ": field " + std::to_string(field) + ": " + message;
    return false;
  }

  int line() const { return line_; }

 private:
  enum class State { kStart, kUnquoted, kQuoted, kQuote, kAfterQuote };

  static std::string shown(std::string_view text) { return '"' + dialogue::visible(text) + '"'; }

  bool add(char c) {
    nonblank_ = true;
    if (c == '\n') ++line_;  // in a quoted field
    if (field_ == 1) {
      label_.add(c);
      label_break_ |= c == '\n';
    } else if (field_ == 2) {
      value_text_.add(c);
      if (first_row_) first_value_.add(c);
    } else if (extra_field_ == 0) {
      extra_field_ = field_;
      extra_line_ = field_line_;
      extra_.add(c);
    } else if (extra_field_ == field_) {
      extra_.add(c);
    }
    return true;
  }

  // Bytes of a field that are no line break.
  void add(std::string_view bytes) {
    nonblank_ = true;
    if (field_ == 1) {
      label_.add(bytes);
    } else if (field_ == 2) {
      value_text_.add(bytes);
      if (first_row_) first_value_.add(bytes);
    } else {
      for (char c : bytes) add(c);  // the first extra field's, bounded
    }
  }

  bool end_field(char c) {
    ++fields_;
    state_ = State::kStart;
    blanks_.clear();
    if (c != '\n') {
      ++field_;
      field_line_ = line_;
      if (field_ == 2) value_line_ = line_;
      return true;
    }
    const bool ok = end_row();
    ++line_;
    start_row();
    return ok;
  }

  void start_row() {
    label_.clear();
    label_break_ = false;
    value_text_.clear();
    first_value_.clear();
    extra_.clear();
    extra_field_ = 0;
    fields_ = 0;
    field_ = 1;
    nonblank_ = false;
    row_line_ = field_line_ = value_line_ = line_;
  }

  bool end_row() {
    if (!nonblank_) return true;
    const std::string_view value_text = trim(value_text_.text);
    std::int16_t v = 0;
    const dialogue::ValueCheck check = value_text_.longer ? dialogue::ValueCheck::kOutOfRange
                                                          : dialogue::check_value(value_text, v);
    if (first_row_) {
      first_row_ = false;
      if (fields_ >= 2 && names_a_column(first_value_)) return true;  // a header
    }
    const int item = n_ + 1;
    const std::string label = "label " + std::to_string(item);
    const std::string of_item = "the value of item " + std::to_string(item);
    if (item > dialogue::kMaxCount) {
      return fail(row_line_, 1,
                  "a chart holds at most " + std::to_string(dialogue::kMaxCount) +
                      " items, and this row would be item " + std::to_string(item));
    }
    if (!label_.valid()) {  // NUL never gets here: the file is no text
      return fail(row_line_, 1,
                  label + " is not valid UTF-8: " + shown(label_.kept_bytes()) +
                      " (save the file as UTF-8, e.g. \"CSV UTF-8\")");
    }
    if (label_break_) {
      return fail(
          row_line_, 1,
          label + " holds a line break, which a chart cannot show: " + shown(label_.kept_bytes()));
    }
    if (fields_ < 2 || value_text.empty()) {
      return fail(fields_ < 2 ? row_line_ : value_line_, 2, of_item + " is missing");
    }
    if (check == dialogue::ValueCheck::kNotANumber) {
      return fail(value_line_, 2,
                  "a whole number is expected for " + of_item + ", not " + value_text_.shown());
    }
    if (check == dialogue::ValueCheck::kOutOfRange) {
      return fail(value_line_, 2,
                  of_item + " must be a whole number from 0 to " +
                      std::to_string(dialogue::kMaxValue) + ", not " + value_text_.shown());
    }
    if (extra_field_ != 0) {
      return fail(extra_line_, extra_field_,
                  "a row holds a label and a value, and nothing more: " + extra_.shown());
    }
    result_.remarks +=
        label_.store(lab_[item], name_ + ":" + std::to_string(row_line_) + ": field 1: " + label);
    value_[item] = v;
    if (v > max_) max_ = v;
    totval_ += v;
    n_ = static_cast<std::int16_t>(item);
    return true;
  }

  const std::string name_;
  dialogue::Label* lab_;
  std::int16_t* value_;
  std::int16_t& n_;
  std::int32_t& totval_;
  std::int16_t& max_;
  Result& result_;

  char separator_ = ',';
  State state_ = State::kStart;
  int line_ = 1;        // of the byte fed next
  int row_line_ = 1;    // where the row starts
  int field_line_ = 1;  // where the field starts
  int value_line_ = 1;
  int extra_line_ = 1;
  int field_ = 1;       // the field being read, from 1
  int fields_ = 0;      // fields ended in this row
  std::string blanks_;  // held back in an unquoted field
  bool nonblank_ = false;
  bool first_row_ = true;
  dialogue::Text label_;
  bool label_break_ = false;
  Short value_text_;
  Short first_value_{kHeaderBytes};  // the first row's value field, for the header
  Short extra_;
  int extra_field_ = 0;  // the first non-empty field after the value
};

// The separator the first row uses: the first of tab, ';' and ',' found
// in it outside quotes.
char choose_separator(std::string_view row) {
  bool quoted = false;
  bool tab = false, semicolon = false;
  for (char c : row) {
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    tab |= c == '\t';
    semicolon |= c == ';';
  }
  return tab ? '\t' : semicolon ? ';' : ',';
}

// The bytes of the input on their way to the rows: the byte order mark
// dropped, line breaks made LF, and the first row held until its
// separator is known.
class Reader {
 public:
  explicit Reader(Rows& rows) : rows_(rows) {}

  bool feed(std::string_view bytes) {
    std::size_t at = 0;
    for (; at < bytes.size() && (at_start_ < 3 || choosing_); ++at) {
      if (!(at_start_ < 3 ? start(bytes[at]) : normalised(bytes[at]))) return false;
    }
    // Then the bytes up to a NUL go to the rows a run at a time, their
    // line breaks made LF on the way where they hold a CR.
    while (at < bytes.size()) {
      std::string_view part = bytes.substr(at);
      part = part.substr(0, part.find('\0'));
      at += part.size();
      if (!part.empty() && std::exchange(after_cr_, false) && part[0] == '\n') {
        part.remove_prefix(1);  // a CR LF's LF
      }
      if (part.find('\r') != std::string_view::npos) {
        run_.resize(part.size());
        char* out = run_.data();
        for (char c : part) {
          if (after_cr_ && c == '\n') {
            after_cr_ = false;
            continue;
          }
          after_cr_ = c == '\r';
          *out++ = after_cr_ ? '\n' : c;
        }
        part = std::string_view(run_.data(), static_cast<std::size_t>(out - run_.data()));
      }
      if (!rows_.feed(part)) return false;
      if (at < bytes.size() && !normalised(bytes[at++])) return false;  // a NUL: an error
    }
    return true;
  }

  bool end() {
    if (at_start_ < 3 && !flush_start()) return false;
    if (choosing_ && !chosen()) return false;
    return rows_.end();
  }

 private:
  // The first bytes, held until they are or are not a byte order mark.
  bool start(char c) {
    static constexpr char kBom[] = "\xEF\xBB\xBF";
    head_ += c;
    const auto b0 = static_cast<unsigned char>(head_[0]);
    if (head_.size() == 1 && (b0 == 0xFF || b0 == 0xFE)) return true;
    if (head_.size() == 2 && ((b0 == 0xFF && static_cast<unsigned char>(c) == 0xFE) ||
                              (b0 == 0xFE && static_cast<unsigned char>(c) == 0xFF))) {
      return rows_.fail(1, 1, "the file is UTF-16 text; save it as UTF-8 (e.g. \"CSV UTF-8\")");
    }
    if (std::string_view(kBom).starts_with(head_)) {
      if (head_.size() == 3) {
        at_start_ = 3;
        head_.clear();
      }
      return true;
    }
    return flush_start();
  }

  bool flush_start() {
    at_start_ = 3;
    const std::string head = std::exchange(head_, {});
    for (char c : head) {
      if (!normalised(c)) return false;
    }
    return true;
  }

  // CR LF and a lone CR become LF.
  bool normalised(char c) {
    if (c == '\0') {
      return rows_.fail(rows_.line(), 1, "the file holds a NUL byte; it is not text");
    }
    if (after_cr_ && c == '\n') {
      after_cr_ = false;
      return true;
    }
    after_cr_ = c == '\r';
    return choose(after_cr_ ? '\n' : c);
  }

  // Holds the bytes up to the end of the first row that is not blank.
  bool choose(char c) {
    if (!choosing_) return row(c);
    first_ += c;
    if (c == '"') quoted_ = !quoted_;
    if (c == '\n' && !quoted_) {
      if (content_) return chosen();
      line_start_ = first_.size();
    } else if (c != ' ' && c != '\t' && c != ';' && c != ',' && c != '\n') {
      content_ = true;
    }
    return first_.size() < kFirstRowBytes || chosen();
  }

  bool chosen() {
    choosing_ = false;
    rows_.set_separator(choose_separator(std::string_view(first_).substr(line_start_)));
    for (char c : std::exchange(first_, {})) {
      if (!row(c)) return false;
    }
    return true;
  }

  bool row(char c) { return rows_.feed(c); }

  Rows& rows_;
  std::string run_;   // a block's bytes with their line breaks made LF
  int at_start_ = 0;  // 3 once past the byte order mark
  std::string head_;
  bool after_cr_ = false;
  bool choosing_ = true;
  std::string first_;
  std::size_t line_start_ = 0;  // where the line being held starts
  bool quoted_ = false, content_ = false;
};

}  // namespace

Result read(std::streambuf& in, std::string_view name, dialogue::Label* lab, std::int16_t* value,
            std::int16_t& n, std::int32_t& totval, std::int16_t& max) {
  Result result;
  n = 0;
  totval = 0;
  max = 0;
  Rows rows(name, lab, value, n, totval, max, result);
  Reader reader(rows);
  char block[1 << 14];
  for (;;) {
    const std::streamsize got = in.sgetn(block, sizeof block);
    if (got <= 0) break;
    if (!reader.feed(std::string_view(block, static_cast<std::size_t>(got)))) return result;
  }
  result.ok = reader.end();
  // As a count of 0 in the dialogue, but likelier a mistake: said.
  if (result.ok && n == 0) {
    result.remarks += "chartmaker: " + dialogue::visible(name) +
                      " holds no items; the charts are drawn without any\n";
  }
  return result;
}

std::string title_of(std::string_view path) {
  if (path == "-") return "";
  return std::filesystem::path(path).stem().string();
}

}  // namespace csv
