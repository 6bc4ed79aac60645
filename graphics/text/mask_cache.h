// The glyph-mask cache: one slot per font, size, glyph and sub-pixel
// phase, filled on first use up to a fixed budget of bytes. One cache for
// the process, used under its mutex. Internal to graphics/text.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include "graphics/text/glyph_mask.h"

namespace graphics::text_detail {

constexpr std::size_t kCacheBudget = std::size_t{1} << 20;  // bytes of masks

class MaskCache {
 public:
  // One slot per glyph (of `glyphs`) and phase of font 0..2 at size
  // 1..10, each null until that mask is made; null itself when the cache is
  // off. The slots stay where they are until the cache is switched, so a
  // text looks its glyphs up through a pointer held in a register.
  const GlyphMask** slots(int font, int size, int glyphs, int phases) {
    if (!enabled_) return nullptr;
    std::vector<const GlyphMask*>& slots = slots_[font][size - 1];
    if (slots.empty()) slots.assign(static_cast<std::size_t>(glyphs) * phases, nullptr);
    return slots.data();
  }

  // Keeps a newly made mask and returns it, or null when the cache is full.
  const GlyphMask* keep(GlyphMask mask) {
    const std::size_t cost = mask.bits.size() + sizeof mask;
    if (bytes_ + cost > kCacheBudget) return nullptr;
    bytes_ += cost;
    return &masks_.emplace_back(std::move(mask));
  }

  void set_enabled(bool on) {
    enabled_ = on;
    for (auto& font : slots_)
      for (auto& size : font) size.clear();
    masks_.clear();
    bytes_ = 0;
  }

 private:
  bool enabled_ = true;
  std::vector<const GlyphMask*> slots_[3][10];  // [font][size - 1][glyph · phases + phase]
  std::deque<GlyphMask> masks_;                 // never moved once kept
  std::size_t bytes_ = 0;
};

// The mask in *slot, made by `make()` if it is not yet; null when there is
// no cache or it is full.
template <class Make>
const GlyphMask* find_mask(MaskCache& cache, const GlyphMask** slot, Make make) {
  if (slot == nullptr) return nullptr;
  if (*slot == nullptr) *slot = cache.keep(make());
  return *slot;
}

// The process's cache, and the mutex that guards it.
MaskCache& mask_cache();
std::mutex& cache_mutex();

}  // namespace graphics::text_detail
