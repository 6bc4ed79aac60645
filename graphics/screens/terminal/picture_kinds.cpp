// The table of terminal picture kinds. Each row lives in its kind's own
// file; this file only lists them, in the order the usage text names them.
#include <span>
#include <string_view>
#include <vector>

#include "graphics/screens/screens.h"
#include "graphics/screens/terminal/picture.h"

namespace graphics {

// The rows: sixel.cpp, kitty.cpp, cells.cpp.
extern const TerminalPictureKind kSixelPicture;
extern const TerminalPictureKind kKittyPicture;
extern const TerminalPictureKind kCellsPicture;

std::span<const TerminalPictureKind* const> terminal_picture_kinds() {
  static const TerminalPictureKind* const kKinds[] = {
      &kSixelPicture,
      &kKittyPicture,
      &kCellsPicture,
  };
  return kKinds;
}

const TerminalPictureKind& detected_picture(const TerminalReport& report) {
  const std::span<const TerminalPictureKind* const> kinds = terminal_picture_kinds();
  const TerminalPictureKind* best = kinds.front();
  int best_shown = best->shown(report);
  for (const TerminalPictureKind* kind : kinds.subspan(1)) {
    if (const int shown = kind->shown(report); shown > best_shown) {
      best = kind;
      best_shown = shown;
    }
  }
  return *best;
}

const TerminalPictureKind* find_terminal_picture(std::string_view name) {
  for (const TerminalPictureKind* kind : terminal_picture_kinds()) {
    if (kind->name == name) return kind;
  }
  return nullptr;
}

std::vector<std::string_view> terminal_picture_names() {
  std::vector<std::string_view> names;
  for (const TerminalPictureKind* kind : terminal_picture_kinds()) names.push_back(kind->name);
  return names;
}

std::string_view terminal_picture_name(const TerminalPictureKind& kind) { return kind.name; }

}  // namespace graphics
