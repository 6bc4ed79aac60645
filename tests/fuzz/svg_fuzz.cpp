// Feeds arbitrary titles, descriptions and texts (any bytes: every script,
// malformed UTF-8, controls, markup characters) in every font and size,
// among arbitrary shapes, to the SVG writer. Checks that the document
// always parses as XML (libxml2, in process) with an <svg> root whose
// <title> is the title as far as XML can carry it, and that recording the
// shapes leaves the pixels as they are without it.
#include <fuzzer/FuzzedDataProvider.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "graphics/canvas.h"
#include "graphics/formats/svg.h"
#include "tests/fuzz/canvas_calls.h"

namespace {

using graphics::Canvas;

[[noreturn]] void fail(const char* why, const std::string& svg) {
  std::fprintf(stderr, "%s\n--- document ---\n%s\n", why, svg.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string title = in.ConsumeRandomLengthString(64);
  const std::string desc = in.ConsumeRandomLengthString(256);
  Canvas recorded, plain;
  recorded.set_recording(true);
  // The same calls on both canvases, from two copies of the input.
  const std::size_t rest = in.remaining_bytes();
  const std::uint8_t* calls = data + (size - rest);
  FuzzedDataProvider in_plain(calls, rest);
  for (int step = 0; step < 12 && in.remaining_bytes() > 0; ++step) {
    canvas_calls::draw(in, recorded, step);
    canvas_calls::draw(in_plain, plain, step);
  }
  if (recorded.frame().pixels() != plain.frame().pixels()) {
    std::fprintf(stderr, "recording the shapes changed the pixels\n");
    std::abort();
  }

  const std::string svg = graphics::svg_document(*recorded.display_list(), 640, 480, title, desc);
  xmlDocPtr doc = xmlReadMemory(svg.data(), static_cast<int>(svg.size()), "chart.svg", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (doc == nullptr) fail("the SVG does not parse", svg);
  const xmlNode* root = xmlDocGetRootElement(doc);
  if (root == nullptr || std::strcmp(reinterpret_cast<const char*>(root->name), "svg") != 0)
    fail("the root is not <svg>", svg);
  const xmlNode* first = root->children;
  while (first != nullptr && first->type != XML_ELEMENT_NODE) first = first->next;
  if (first == nullptr || std::strcmp(reinterpret_cast<const char*>(first->name), "title") != 0)
    fail("<title> does not come first", svg);
  // Plain ASCII without controls comes back as it went in.
  bool plain_ascii = true;
  for (unsigned char ch : title) plain_ascii = plain_ascii && ch >= 0x20 && ch < 0x7F;
  if (plain_ascii) {
    xmlChar* text = xmlNodeGetContent(first);
    const bool same =
        text != nullptr ? title == reinterpret_cast<const char*>(text) : title.empty();
    xmlFree(text);
    if (!same) fail("the title did not come back", svg);
  }
  xmlFreeDoc(doc);
  return 0;
}
