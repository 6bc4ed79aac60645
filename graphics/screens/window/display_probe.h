// Whether the display a variable names is there and answers, found out
// without SDL: loading libSDL2 pulls in some fifty libraries, which a run
// with no display should not pay for, and SDL (Xlib, libwayland) would
// wait for a display that accepts the connection and never answers for
// ever. One connection to the display's socket and one small request
// (X11's connection setup, Wayland's sync), whose whole answer must come
// within a time limit: one that stalls part of the way would hold SDL as
// well as one that never answers.
#pragma once

#include <chrono>
#include <string>

namespace graphics {

// How long a display may take to answer before it counts as absent.
inline constexpr std::chrono::milliseconds kDisplayAnswerLimit{3000};

enum class DisplayProbe {
  kAnswered,  // a server is there and spoke
  kAbsent,    // nothing at that address (why says what was tried)
  kSilent,    // it took the connection and did not answer in full in time
  kUnknown,   // a form we cannot check here (left for SDL to try)
};

// DISPLAY's value ("[host]:N[.S]"): the Unix socket of local display N
// (Linux's abstract one, then the file), else TCP port 6000 + N. With
// `held`, an answering connection is handed over there, open: an X server
// resets when its last client leaves, and one that is resetting turns the
// next connection away, so the caller keeps this one until its own is made.
DisplayProbe probe_x11(const std::string& display, std::chrono::milliseconds limit,
                       std::string& why, int* held = nullptr);

// WAYLAND_DISPLAY's value: a socket name in XDG_RUNTIME_DIR, or a path.
DisplayProbe probe_wayland(const std::string& name, std::chrono::milliseconds limit,
                           std::string& why);

}  // namespace graphics
