// The glyph-mask cache: one slot per font, size, glyph and sub-pixel
// phase, filled on first use up to a fixed budget of bytes. One cache for
// the process, used under its mutex. Internal to graphics/text.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "graphics/text/glyph_mask.h"

namespace graphics::text_detail {

constexpr std::size_t kCacheBudget = std::size_t{1} << 20;  // bytes of masks

// The slots of one font at one size, each null until its mask is made.
// Kept in blocks made on first use: a font's table is tens of KiB, of
// which a text uses a few slots, and a zeroed table cost a page fault
// every 4 KiB of it.
class SlotTable {
 public:
  explicit SlotTable(std::size_t slots) : blocks_((slots + kBlock - 1) / kBlock) {}

  // 0 <= i < the table's slots.
  const GlyphMask*& operator[](std::size_t i) {
    std::unique_ptr<const GlyphMask*[]>& block = blocks_[i / kBlock];
    if (block == nullptr) block = std::make_unique<const GlyphMask*[]>(kBlock);
    return block[i % kBlock];
  }

 private:
  static constexpr std::size_t kBlock = 512;  // slots a block: a page of pointers
  std::vector<std::unique_ptr<const GlyphMask*[]>> blocks_;
};

class MaskCache {
 public:
  // One slot per glyph (of `glyphs`) and phase of font 0..2 at size
  // 1..10; null when the cache is off. The table stays where it is until
  // the cache is switched, so a text holds it while it draws.
  SlotTable* slots(int font, int size, int glyphs, int phases) {
    if (!enabled_) return nullptr;
    std::unique_ptr<SlotTable>& table = slots_[font][size - 1];
    if (table == nullptr)
      table = std::make_unique<SlotTable>(static_cast<std::size_t>(glyphs) * phases);
    return table.get();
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
      for (auto& size : font) size.reset();
    masks_.clear();
    bytes_ = 0;
  }

 private:
  bool enabled_ = true;
  std::unique_ptr<SlotTable> slots_[3][10];  // [font][size - 1], slot glyph · phases + phase
  std::deque<GlyphMask> masks_;              // never moved once kept
  std::size_t bytes_ = 0;
};

// The mask in slot `index` of `table`, made by `make()` if it is not yet;
// null when there is no cache (no table) or it is full.
template <class Make>
const GlyphMask* find_mask(MaskCache& cache, SlotTable* table, std::size_t index, Make make) {
  if (table == nullptr) return nullptr;
  const GlyphMask*& slot = (*table)[index];
  if (slot == nullptr) slot = cache.keep(make());
  return slot;
}

// The process's cache, and the mutex that guards it.
MaskCache& mask_cache();
std::mutex& cache_mutex();

}  // namespace graphics::text_detail
