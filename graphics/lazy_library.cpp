#include "graphics/lazy_library.h"

#include <dlfcn.h>

namespace graphics::lazy_detail {

void* open(const char* file, std::string& why) {
  void* library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* error = dlerror();
    why = error != nullptr ? error : std::string("cannot load ") + file;
  }
  return library;
}

void* find(void* library, const char* name) { return dlsym(library, name); }

}  // namespace graphics::lazy_detail
