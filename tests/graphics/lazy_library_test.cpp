#include "graphics/lazy_library.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace graphics {
namespace {

struct Libc {
  decltype(&std::strlen) strlen = nullptr;
  int (*abs)(int) = nullptr;
};

constexpr LazySymbol<Libc> kLibc[] = {
    lazy_symbol<&Libc::strlen>("strlen"),
    lazy_symbol<&Libc::abs>("abs"),
};

constexpr LazySymbol<Libc> kLibcAndOneMissing[] = {
    lazy_symbol<&Libc::strlen>("strlen"),
    lazy_symbol<&Libc::abs>("chartmaker_no_such_symbol"),
};

TEST(LazyLibrary, EveryRowResolvedOnceOrNoneAndWhy) {
  LazyLibrary<Libc> libc("libc.so.6", kLibc);
  const Libc* functions = libc.get();
  ASSERT_NE(functions, nullptr) << libc.why();
  EXPECT_EQ(functions->strlen("chart"), 5u);
  EXPECT_EQ(functions->abs(-7), 7);
  EXPECT_EQ(libc.get(), functions);
  EXPECT_TRUE(libc.why().empty());

  LazyLibrary<Libc> missing_symbol("libc.so.6", kLibcAndOneMissing);
  EXPECT_EQ(missing_symbol.get(), nullptr);
  EXPECT_EQ(missing_symbol.why(), "libc.so.6 has no chartmaker_no_such_symbol");

  LazyLibrary<Libc> missing_library("libchartmaker-none.so.0", kLibc);
  EXPECT_EQ(missing_library.get(), nullptr);
  EXPECT_NE(missing_library.why().find("libchartmaker-none.so.0"), std::string::npos)
      << missing_library.why();
}

}  // namespace
}  // namespace graphics
