// The chart data from a CSV file, as a spreadsheet exports it: a row per
// item, its label and then its value. Testable without a screen: nothing
// here opens, shows or writes anything.
//
// The file:
// - Fields as RFC 4180 has them: a field in double quotes may hold the
//   separator, line breaks and quotes (doubled); lines end in LF, CRLF or
//   a lone CR. A quote inside an unquoted field is an ordinary character.
// - The separator is a tab, ';' or ',': the first of these, in that order,
//   that the first row holds outside quotes (',' when it holds none), since
//   spreadsheets where the decimal mark is a comma write ';', and a label
//   is likelier to hold a comma than a semicolon or a tab.
// - UTF-8, a byte order mark at the start dropped. UTF-16 (a spreadsheet's
//   "Unicode text") is told as such.
// - Spaces around an unquoted field, and around the quotes of a quoted
//   one, are dropped; a quoted label keeps its spaces.
// - A row of nothing but separators and spaces is blank, and skipped.
// - The first row that is not blank is a header, and skipped, when its
//   second field names a column: valid UTF-8 of at most 1 KiB with no
//   digit of any script and no control character but a tab or a line
//   break ("label,value", "Fruit;Sold", "x,y", also "Apple,Ten"). Any
//   other first row is an item, so that a value that is no whole number
//   ("10.5", a decimal comma's "1,5", "1e3") is an error there as on any
//   other row, never an item dropped for a header.
// - Every other row is an item: a label (spaces allowed), a value, and
//   nothing more but empty fields (as spreadsheets write for empty columns).
//
// The items follow the dialogue's rules: at most dialogue::kMaxCount of
// them, values as dialogue::check_value takes them, labels stored as
// dialogue::Text stores them (NFC, their first 14 characters as a reader
// counts them, the same remark when shortened). A label that is not valid
// UTF-8, holds NUL or a line break is an error, not a '?': a whole file in
// another encoding is better told than drawn wrong.
//
// A file without items (empty, or a header alone) gives charts without
// items, as a count of 0 does in the dialogue, with a remark.
//
// The first error ends the reading. Its message names the file, the line
// (of the field's first byte) and the field, with every text it quotes
// escaped as dialogue::visible escapes a remark's.
#pragma once

#include <cstdint>
#include <streambuf>
#include <string>
#include <string_view>

#include "app/dialogue.h"

namespace csv {

struct Result {
  bool ok = false;
  // Remarks made on the way (a label shortened), whole lines each ending
  // in a line break, in the order of the file; with an error, those made
  // before it.
  std::string remarks;
  // Without ok: one line, "NAME:LINE: field F: ..." with no "chartmaker: "
  // and no line break.
  std::string error;
};

// Reads the rows of `in` to its end, or to the first error. `name` is the
// file's name as the messages show it. When ok, fills lab[1..n],
// value[1..n], n, totval and max as dialogue::readchart does (lab[0], the
// title, is left alone); otherwise what they hold is not settled.
Result read(std::streambuf& in, std::string_view name, dialogue::Label* lab, std::int16_t* value,
            std::int16_t& n, std::int32_t& totval, std::int16_t& max);

// The title a file's charts get when none is given: the file's name
// without its folder and its last extension ("sales/2024 q1.csv" gives
// "2024 q1"); "" for "-", standard input.
std::string title_of(std::string_view path);

}  // namespace csv
