#include "app/saver.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "graphics/formats/atomic_file.h"

namespace saving {

namespace fs = std::filesystem;

std::string chart_path(const Output& output, std::string_view chart) {
  if (output.format->paged()) return output.path;
  // The extension as the user wrote it (its case too): the last dot of the
  // file's own name, which options has checked there is.
  const std::size_t slash = output.path.rfind('/');
  const std::size_t dot = output.path.rfind('.');
  const std::size_t at = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                             ? dot
                             : output.path.size();
  return output.path.substr(0, at) + "-" + std::string(chart) + output.path.substr(at);
}

Saver::Saver(Targets targets, std::function<void(const std::string&)> tell)
    : targets_(std::move(targets)), tell_(std::move(tell)) {}

bool Saver::needs_shapes() const {
  const auto shapes = [](const graphics::SaveFormat* f) { return f->needs_shapes(); };
  return std::any_of(targets_.formats.begin(), targets_.formats.end(), shapes) ||
         std::any_of(targets_.outputs.begin(), targets_.outputs.end(),
                     [&](const Output& o) { return shapes(o.format); });
}

namespace {

std::string folder_message(const fs::path& dir, const std::string& why) {
  return "cannot use " + dir.string() + " as a folder for the charts: " + why;
}

}  // namespace

bool Saver::check(std::string& message) const {
  if (!targets_.dir.empty()) {
    const fs::path dir = targets_.dir;
    // DIR itself, or the nearest folder above it that exists, which DIR's
    // folders are to be made in.
    fs::path at = dir;
    struct stat st {};
    while (::stat(at.c_str(), &st) != 0) {
      if (errno != ENOENT) {
        message = folder_message(dir, std::strerror(errno));
        return false;
      }
      const fs::path up = at.parent_path();
      at = up.empty() || up == at ? fs::path(".") : up;
    }
    if (!S_ISDIR(st.st_mode)) {
      message = folder_message(dir, at == dir ? "not a folder" : std::strerror(ENOTDIR));
      return false;
    }
    if (at != dir && ::access(at.c_str(), W_OK | X_OK) != 0) {
      message = folder_message(dir, std::strerror(errno));
      return false;
    }
    // A link on the way that making it, or saving into it, would not follow.
    if (std::string why; !graphics::check_folders(targets_.dir, why)) {
      message = folder_message(dir, why);
      return false;
    }
  }
  // An -o file's folder is not made: a mistyped one is told before the
  // dialogue rather than made.
  for (const Output& o : targets_.outputs) {
    const fs::path parent = fs::path(o.path).parent_path();
    const fs::path folder = parent.empty() ? fs::path(".") : parent;
    struct stat st {};
    const bool found = ::stat(folder.c_str(), &st) == 0;
    if (!found || !S_ISDIR(st.st_mode)) {
      message = "cannot use " + folder.string() +
                " as a folder for the charts: " + (found ? "not a folder" : std::strerror(errno));
      return false;
    }
  }
  return true;
}

bool Saver::make_dir() {
  if (dir_made_) return true;
  if (dir_failed_) return false;
  // Links on the way are followed only as the files' own are
  // (atomic_file.h).
  if (std::string why; !graphics::make_folders(targets_.dir, why)) {
    tell_(folder_message(targets_.dir, why));
    dir_failed_ = failed_ = true;
    return false;
  }
  dir_made_ = true;
  return true;
}

void Saver::write(const graphics::SaveFormat& format, std::span<const graphics::ChartPage> pages,
                  const std::string& path) {
  // A chart drawn without its shapes (none recorded) is not written from
  // them.
  for (const graphics::ChartPage& page : pages) {
    if (format.needs_shapes() && page.shapes == nullptr) return;
  }
  std::string error;
  if (!format.save(pages, targets_.options, path, error)) {
    tell_(error);
    failed_ = true;
  }
}

void Saver::save(const graphics::ChartPage& page, std::string_view chart, bool last) {
  const std::span<const graphics::ChartPage> one(&page, 1);
  if (!targets_.dir.empty() && make_dir()) {
    for (const graphics::SaveFormat* format : targets_.formats) {
      write(*format, one,
            (fs::path(targets_.dir) / (std::string(chart) + std::string(format->extension())))
                .string());
    }
  }
  bool paged = false;
  for (const Output& o : targets_.outputs) {
    if (o.format->paged()) {
      paged = true;
    } else {
      write(*o.format, one, chart_path(o, chart));
    }
  }
  if (!paged) return;
  Kept k{*page.frame, {}, page.shapes != nullptr, page};
  if (page.shapes != nullptr) k.shapes = *page.shapes;
  kept_.push_back(std::move(k));
  if (last) write_paged();
}

void Saver::finish() {
  if (!kept_.empty()) write_paged();
}

void Saver::write_paged() {
  if (paged_written_) return;
  paged_written_ = true;
  std::vector<graphics::ChartPage> pages;
  for (Kept& k : kept_) {
    graphics::ChartPage page = k.page;
    page.frame = &k.frame;
    page.shapes = k.has_shapes ? &k.shapes : nullptr;
    pages.push_back(std::move(page));
  }
  for (const Output& o : targets_.outputs) {
    if (o.format->paged()) write(*o.format, pages, o.path);
  }
}

}  // namespace saving
