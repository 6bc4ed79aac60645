// The console as the dialogue reads and writes it (the class below says
// how); only dialogue.cpp uses it, which keeps the dialogue's own steps.
#pragma once

#include <algorithm>
#include <cstring>
#include <istream>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace dialogue {

using Traits = std::istream::traits_type;

inline bool is_space(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The console as the dialogue uses it: prompts to `out` and remarks to
// `err` in the order they are made, and input taken from `in`'s stream
// buffer a buffered block at a time. Nothing is flushed while input is at
// hand; before a read that may wait (the buffer is empty), everything
// written so far is, so a user at a terminal sees each prompt and remark
// before typing the answer. Remarks are whole lines kept together and
// written a batch at a time, so the remarks on a million mistyped lines
// cost a few writes. Input taken but not read is handed back at the end.
class Console {
 public:
  // asked keeps the last prompt, for asking again after a stop.
  Console(std::istream& in, std::ostream& out, std::ostream& err, std::string& asked)
      : in_(in.rdbuf()), asked_(asked), out_(out), err_(err) {}
  ~Console() {
    flush();
    while (in_ != nullptr && end_ > at_) in_->sputbackc(*--end_);
  }
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  template <class... Parts>
  void prompt(const Parts&... parts) {
    write_remarks();
    asked_.clear();
    ((asked_ += text_of(parts)), ...);
    out_ << asked_;
    prompted_ = true;
  }

  // One whole remark line, its "chartmaker: " and line break included.
  void remark(std::string_view line) {
    if (prompted_) {
      out_.flush();  // what was asked comes first
      prompted_ = false;
    }
    if (line.size() > sizeof remarks_ - kept_) {
      write_remarks();
      if (line.size() > sizeof remarks_) {
        err_.write(line.data(), static_cast<std::streamsize>(line.size()));
        err_.flush();
        return;
      }
    }
    std::memcpy(remarks_ + kept_, line.data(), line.size());
    kept_ += line.size();
  }

  // The next byte, or eof; get() takes it.
  int peek() { return at_ < end_ || take() ? static_cast<unsigned char>(*at_) : Traits::eof(); }
  int get() {
    const int c = peek();
    at_ += c != Traits::eof();
    return c;
  }
  // The next word, taken, when the block at hand holds it and the white
  // space after it; else empty, and the word is read a byte at a time.
  std::string_view word_at_hand() {
    const char* end = at_;
    while (end < end_ && !is_space(static_cast<unsigned char>(*end))) ++end;
    if (end == end_) return {};
    const std::string_view word(at_, static_cast<std::size_t>(end - at_));
    at_ = end;
    return word;
  }
  // Skips the white space left on the line; whether a word follows on it.
  bool word_follows_on_line() {
    int c;
    while ((c = peek()) != Traits::eof() && c != '\n' && is_space(c)) get();
    return c != Traits::eof() && c != '\n';
  }
  // Drops the rest of the line as drop_line does; whether it held a word.
  bool drop_line_with_words() {
    bool words = false;
    for (int c; (c = peek()) != Traits::eof();) {
      get();
      if (c == '\n') break;
      words = words || !is_space(c);
      if (words) {
        drop_line();
        break;
      }
    }
    return words;
  }
  // Drops the rest of the line, its line break included.
  void drop_line() {
    if (at_ < end_ && *at_ == '\n') {  // a mistyped word at the end of its line
      ++at_;
      return;
    }
    while (at_ < end_ || take()) {
      const void* eol = std::memchr(at_, '\n', static_cast<std::size_t>(end_ - at_));
      if (eol != nullptr) {
        at_ = static_cast<const char*>(eol) + 1;
        return;
      }
      at_ = end_;
    }
  }

 private:
  // Takes the next block of input: what the stream buffer holds, or after
  // a flush whatever its next read brings. False at the end of the input.
  bool take() {
    if (in_ == nullptr) return false;
    std::streamsize avail = in_->in_avail();
    if (avail <= 0) {
      flush();
      if (in_->sgetc() == Traits::eof()) return false;
      avail = std::max<std::streamsize>(in_->in_avail(), 1);
    }
    const std::streamsize got = in_->sgetn(block_, std::min<std::streamsize>(avail, sizeof block_));
    at_ = block_;
    end_ = block_ + std::max<std::streamsize>(got, 0);
    return got > 0;
  }

  void write_remarks() {
    if (kept_ == 0) return;
    err_.write(remarks_, static_cast<std::streamsize>(kept_));
    err_.flush();
    kept_ = 0;
  }
  void flush() {
    if (prompted_) out_.flush();
    prompted_ = false;
    write_remarks();
  }

  static std::string text_of(const char* s) { return s; }
  static std::string text_of(int i) { return std::to_string(i); }

  std::streambuf* in_;
  std::string& asked_;
  std::ostream& out_;
  std::ostream& err_;
  char block_[1 << 14];
  const char* at_ = block_;  // next byte of block_ to read
  const char* end_ = block_;
  char remarks_[1 << 16];  // whole lines not yet written
  std::size_t kept_ = 0;
  bool prompted_ = false;  // out may hold a prompt not yet flushed
};

}  // namespace dialogue
