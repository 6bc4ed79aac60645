// The table of save formats. Each row lives in its format's own file; this
// file only lists them, in the order the help names them.
#include "graphics/formats/format.h"

#include "graphics/formats/pdf.h"
#include "graphics/formats/png.h"
#include "graphics/formats/svg.h"

namespace graphics {

std::span<const SaveFormat* const> save_formats() {
  static const SaveFormat* const kFormats[] = {
      &png_format(),
      &svg_format(),
      &pdf_format(),
  };
  return kFormats;
}

const SaveFormat* find_save_format(std::string_view name_or_extension) {
  for (const SaveFormat* format : save_formats()) {
    if (format->name() == name_or_extension || format->extension() == name_or_extension) {
      return format;
    }
  }
  return nullptr;
}

}  // namespace graphics
