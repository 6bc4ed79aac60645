// Arbitrary bytes from a terminal, cut into reads of arbitrary sizes,
// through the tokenizer, the probe's reply reader and the key mapping.
// Checks:
//   - the events do not depend on where the reads are cut;
//   - no event is longer than the tokenizer's limit;
//   - every size the replies give is within kMostPixels a side;
//   - every key code is one getch can give (0..kOtherKey).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "graphics/input/keys.h"
#include "graphics/input/tokens.h"
#include "graphics/screens/terminal/query.h"

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "terminal fuzz: %s\n", what);
    std::abort();
  }
}

bool within(graphics::PixelSize s) {
  return s.w >= 0 && s.h >= 0 && s.w <= graphics::kMostPixels && s.h <= graphics::kMostPixels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  // The cuts come first, the bytes after them.
  std::vector<std::size_t> cuts;
  const int pieces = in.ConsumeIntegralInRange(0, 16);
  cuts.reserve(static_cast<std::size_t>(pieces));
  for (int i = 0; i < pieces; ++i) cuts.push_back(in.ConsumeIntegralInRange<std::size_t>(0, 64));
  const std::string bytes = in.ConsumeRemainingBytesAsString();

  const std::vector<graphics::InputEvent> whole = graphics::tokenize(bytes);

  graphics::InputTokenizer t;
  std::vector<graphics::InputEvent> cut;
  std::size_t at = 0;
  for (std::size_t piece = 0; at < bytes.size(); ++piece) {
    const std::size_t n = piece < cuts.size() ? cuts[piece] : bytes.size() - at;
    t.feed(std::string_view(bytes).substr(at, n), cut);
    at += std::min(n, bytes.size() - at);
    check(t.patience_ms() <= 1000, "patience beyond a second");
  }
  t.flush(cut);
  check(cut == whole, "events depend on where the reads are cut");

  graphics::ReplyReader reader;
  graphics::KeyResult keys;
  for (const graphics::InputEvent& e : whole) {
    check(e.body.size() <= graphics::InputTokenizer::kLongest, "event longer than the limit");
    if (!reader.take(e)) graphics::event_codes(e, keys);
  }
  check(within(reader.report().area), "area beyond the limit");
  check(within(reader.report().most), "sixel limit beyond the limit");
  for (int code : keys.codes) check(code >= 0 && code <= graphics::kOtherKey, "no key code");
  return 0;
}
