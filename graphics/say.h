// The one way the graphics layer tells the user something (the display
// lost, a window nobody shows): a whole line handed to the program's own
// teller, which words and writes it as the program's other messages.
// Until a program sets one, the line goes to standard error after the
// program's name.
#pragma once

#include <string_view>

namespace graphics {

using Teller = void (*)(std::string_view line);

// nullptr puts the default back.
void set_teller(Teller teller);

// One message line, without its line break.
void say(std::string_view line);

}  // namespace graphics
