// The console dialogue that fills the chart data: a title line, a count
// below 8, then one word and one whole number per item. Prompts go to `out`,
// so `out` carries exactly the dialogue; every other remark (a word for a
// number, a value out of range, a shortened text) goes to `err` as one
// whole line. Both are written in the order a user sees them and flushed
// before the dialogue reads input it may have to wait for, not once a
// character: a long line or a million mistyped ones cost what reading them
// costs.
//
// Reading follows the classic line / word / number reads: a title is the
// rest of its line (a trailing CR dropped); words and numbers skip any
// leading white space, line breaks included, so an item may be typed on one
// line or two. A number is a whole white-space-separated word of an
// optional sign and decimal digits of any length; anything else is not a
// number, and the rest of its line is dropped before that number is read
// again.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <streambuf>
#include <string>
#include <string_view>

#include "charts/charts.h"

namespace dialogue {

inline constexpr int kSlots = 20;                      // label table: slot 0 title, 1..7 labels
inline constexpr int kValues = 10;                     // value array: slot 0 unused
inline constexpr int kMaxCount = 7;                    // a count of 8 or more is read again
inline constexpr int kMaxChars = charts::kLabelChars;  // characters kept of a title or label
inline constexpr int kMaxMarks =
    charts::kClusterMarks;  // code points kept after a character's first
inline constexpr int kMaxValue = 32767;

using Label = char[charts::kLabelSize];

// Holds the whole dialogue. Fills lab[0] (title), lab[1..n] and
// value[1..n], and sets n (0 for a count of 0 or less), totval (the sum)
// and max (largest of 0 and the values). value[0] and the other inputs'
// starting values are the caller's. Returns false when the input ends
// before the data are complete; what was read so far stays filled.
// `in` is read through its stream buffer, which may read ahead.
//
// Titles and labels are stored in Unicode normalisation form C and keep
// their first kMaxChars characters as a reader counts them (extended
// grapheme clusters), each cut to its first code point and kMaxMarks more;
// bytes that are not valid UTF-8, and NUL, are stored as '?'. A remark
// that quotes a stored text shows its control characters as escapes.
bool readchart(std::istream& in, std::ostream& out, std::ostream& err, Label* lab,
               std::int16_t* value, std::int16_t& n, std::int32_t& totval, std::int16_t& max);

// Whether a word is a value as the dialogue takes one: an optional sign and
// decimal digits of any length, from 0 to kMaxValue ("-0" and "+7"
// included). Sets value only when it is.
enum class ValueCheck { kOk, kNotANumber, kOutOfRange };
ValueCheck check_value(std::string_view word, std::int16_t& value);

// A title or label from elsewhere than the dialogue (a file, an option),
// taken a byte at a time and kept bounded as readchart keeps what is typed,
// then stored by the same rules, with the same remarks.
class Text {
 public:
  Text();
  ~Text();
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;

  void add(char c);
  void add(std::string_view bytes);
  void clear();  // empty again, for the next text
  // Whether the bytes kept are valid UTF-8 without NUL.
  bool valid() const;
  // The bytes kept (a long text's first few thousand), for a message.
  std::string kept_bytes() const;
  // Stores it in slot as readchart stores a title or label, and returns
  // the remarks it would make, whole lines ("chartmaker: " WHAT " was
  // longer than ..." and a line break), where `what` names it.
  std::string store(char* slot, const std::string& what) const;

 private:
  struct Bytes;
  std::unique_ptr<Bytes> bytes_;
};

// A text as a message may show it: C0 controls, DEL and C1 controls (which
// a terminal would obey) become \t, \n, \r, \xHH or \u00HH, the
// bidirectional embeddings, overrides and isolates (U+202A..U+202E,
// U+2066..U+2069, which would reorder the line on a terminal that lays out
// bidirectional text) \uXXXX, a byte that is not UTF-8 \xHH, and a
// backslash \\, so that nothing typed can move the cursor, retitle the
// window, clear the screen or disguise the remark of the user who reads it.
std::string visible(std::string_view text);

// The window's title for a chart's title: "TITLE — Chart maker", with the
// control characters (C0, DEL, C1) and any byte that is not UTF-8 left
// out, or "Chart maker" when nothing is left of the title.
std::string window_title(std::string_view title);

// Standard input for the dialogue: a file descriptor read in blocks of up
// to 64 KiB, untied from any output (a read waits for the terminal's line,
// a pipe's block or the end). Interrupted reads are retried; the end of the
// input, or an error, stays the end.
//
// On a terminal, a stop and a continue (Ctrl+Z, then fg) while the hook is
// set call the resume hook before the next wait for input: the shell has
// written over the screen and the terminal dropped the half-typed line, so
// the dialogue asks again what it was asking. That holds however early the
// stop comes, even between a prompt and the read that follows it, since
// SIGCONT is caught (and held back outside the waits) for as long as the
// hook is set. readchart sets the hook for its own run.
class InputBuffer : public std::streambuf {
 public:
  explicit InputBuffer(int fd);
  ~InputBuffer() override;
  InputBuffer(const InputBuffer&) = delete;
  InputBuffer& operator=(const InputBuffer&) = delete;

  void on_resume(std::function<void()> hook);

  // The errno of the read that failed, 0 when the input simply ended: a
  // read error (standard input a folder, an I/O error) is no end of input
  // and is told as what it is.
  int error() const { return error_; }

 protected:
  int_type underflow() override;

 private:
  ssize_t read_block();

  class ContinueWatch;

  int fd_;
  bool ended_ = false;
  int error_ = 0;
  std::function<void()> resume_;
  std::unique_ptr<ContinueWatch> watch_;
  char buffer_[1 << 16];
};

}  // namespace dialogue
