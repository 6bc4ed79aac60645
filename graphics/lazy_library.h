// Libraries loaded on first use rather than at start, for what only some
// runs need: linked, they would cost every run their loading and
// relocation (utf8proc and FriBidi were 6 % of an ASCII chart's run;
// SDL2 pulls in some fifty libraries). This is the one loader for any such
// library; use it rather than a dlopen of your own. A library is its
// file name and a table of its symbols, as data: each row a symbol's name
// and the field of a struct of function pointers that its address fills.
// The first get() opens the library and resolves every row, once; the
// struct is there only when the library and all of its symbols are, so a
// caller checks one pointer, not each function.
//
//   struct Utf8proc { decltype(&utf8proc_category) category = nullptr; };
//   constexpr LazySymbol<Utf8proc> kUtf8proc[] = {
//       lazy_symbol<&Utf8proc::category>("utf8proc_category")};
//   static LazyLibrary<Utf8proc> utf8proc("libutf8proc.so.2", kUtf8proc);
//   if (const Utf8proc* u = utf8proc.get()) u->category(c);
#pragma once

#include <mutex>
#include <span>
#include <string>

namespace graphics {

// One row of a library's table: a symbol's name and where its address goes.
template <class Functions>
struct LazySymbol {
  const char* name;
  void (*store)(Functions& functions, void* address);
};

namespace lazy_detail {

// The library opened (RTLD_NOW | RTLD_LOCAL, never closed), or nullptr
// and why says so.
void* open(const char* file, std::string& why);
// The symbol's address, or nullptr.
void* find(void* library, const char* name);

// Struct and Pointer are deduced from the field as a function's argument,
// so that attributes a library puts on its functions' types stay on them.
template <auto Field, class Struct, class Pointer>
constexpr LazySymbol<Struct> row(const char* name, Pointer Struct::* /*field*/) {
  return {name, [](Struct& functions, void* address) {
            functions.*Field = reinterpret_cast<Pointer>(address);
          }};
}

}  // namespace lazy_detail

// The row that fills Field (a function pointer member) with the symbol name.
template <auto Field>
constexpr auto lazy_symbol(const char* name) {
  return lazy_detail::row<Field>(name, Field);
}

template <class Functions>
class LazyLibrary {
 public:
  // file: as the dynamic loader finds it ("libfribidi.so.0"); symbols:
  // the table, which must outlive the loader (a constexpr array).
  LazyLibrary(const char* file, std::span<const LazySymbol<Functions>> symbols)
      : file_(file), symbols_(symbols) {}
  LazyLibrary(const LazyLibrary&) = delete;
  LazyLibrary& operator=(const LazyLibrary&) = delete;

  // The functions, loaded on the first call (from any thread, once);
  // nullptr when the library or one of its symbols is missing.
  const Functions* get() {
    std::call_once(once_, [this] { load(); });
    return complete_ ? &functions_ : nullptr;
  }
  // Why get() gives nullptr: the loader's message, or the symbol missing.
  const std::string& why() const { return why_; }

 private:
  void load() {
    void* library = lazy_detail::open(file_, why_);
    if (library == nullptr) return;
    for (const LazySymbol<Functions>& symbol : symbols_) {
      void* address = lazy_detail::find(library, symbol.name);
      if (address == nullptr) {
        why_ = std::string(file_) + " has no " + symbol.name;
        return;
      }
      symbol.store(functions_, address);
    }
    complete_ = true;
  }

  const char* file_;
  std::span<const LazySymbol<Functions>> symbols_;
  std::once_flag once_;
  Functions functions_{};
  bool complete_ = false;
  std::string why_;
};

}  // namespace graphics
