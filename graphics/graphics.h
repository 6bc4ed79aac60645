// The drawing interface the charts are written against: the classic
// stateful calls, acting on the one canvas that initgraph opened and the
// screen that shows it. Semantics of each drawing call: canvas.h.
// Before initgraph (or after closegraph) drawing calls do nothing, getmaxx
// and getmaxy give 639 and 479, and getch returns 13. Once the user has
// closed the window, getch returns 13 at once (and calls no on_key_wait
// hook); drawing goes on off screen until closegraph.
//
// This folder holds this interface (graphics.h, graphics.cpp) and the
// drawing core it draws with, which knows nothing of how frames are shown
// or saved: the framebuffer and palette, the canvas and its display list,
// itoa, the rasterizer (raster/), text (text/) and the generators of the
// glyph tables (fonts/). Between the two, each on the ones before it:
// formats/ and input/ on the core, screens/ on both.
// May use: graphics/raster graphics/text
// May use (graphics/graphics.*): graphics graphics/input graphics/screens
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "graphics/canvas.h"
#include "graphics/itoa.h"
#include "graphics/say.h"  // set_teller: the program words what the screens say
#include "graphics/screens/screens.h"

namespace graphics {

// Chosen before initgraph: where the charts are shown; the default is a
// window. For kWindow, `window` is one opened already, hidden (before the
// dialogue, so that nothing typed is lost to a window that cannot open),
// which initgraph shows; without one initgraph opens it. For kTerminal,
// initgraph opens the terminal screen with that picture kind (null: the
// kind the terminal answers for).
enum class ScreenKind { kWindow, kTerminal, kOffscreen };
void use_screen(ScreenKind kind, const TerminalPictureKind* picture = nullptr,
                std::unique_ptr<Screen> window = nullptr);

// The title of the window the charts are shown in (UTF-8, no control
// characters): set on the window opened already, or on the one initgraph
// opens; screens without a title bar ignore it.
void set_window_title(const std::string& title);

// Chosen before initgraph: whether the canvas keeps the shapes it draws
// (Canvas::display_list), for writing a screen as vectors. Off by default.
void record_shapes(bool on);

// Called each time getch begins a wait, before the wait, with the frame and
// the shapes it was drawn from (null unless the canvas records them, see
// record_shapes). A hook that needs only the frame may take only the frame;
// nullptr removes the hook.
using KeyWaitHook = std::function<void(const Framebuffer& frame, const DisplayList* shapes)>;
void on_key_wait(KeyWaitHook hook);
void on_key_wait(std::function<void(const Framebuffer&)> hook);
void on_key_wait(std::nullptr_t);

// What the program does when a wait ends otherwise than by a key (the
// screen closed, an ending signal, Ctrl+C read as a key, the screen lost)
// is the program's to decide: getch first puts the screen away (the
// terminal restored, the window closed; after a close only the screen, and
// drawing goes on off screen), then calls the handler with how the wait
// ended. A handler may end the process (die_of_signal, die_of_interrupt in
// input/signals.h, or an exit status) or return, and getch then returns
// 13 as it does once nothing more can come. Without a handler, it returns.
void on_wait_end(std::function<void(const WaitResult&)> handler);

// Empty after a successful initgraph; otherwise why the screen could not
// be opened (drawing then goes to an off-screen canvas).
const std::string& initgraph_error();

// Whether the screen covers the terminal's own text now (Screen::
// covers_terminal): a message written there meanwhile is not seen.
bool screen_covers_terminal();

// The canvas initgraph opened, or nullptr.
Canvas* active_canvas();

// Opens the screen (640 × 480, 16 colours), clears it, sets the defaults.
// driver 0 asks for detection; driver and mode are set to what was chosen.
void initgraph(std::int16_t& driver, std::int16_t& mode, const char* path);
void closegraph();

int getmaxx();
int getmaxy();
void setcolor(int colour);
void setfillstyle(int pattern, int colour);
void pieslice(int x, int y, int start, int end, int radius);
void bar(int left, int top, int right, int bottom);
void bar3d(int left, int top, int right, int bottom, int depth, int topflag);
void rectangle(int left, int top, int right, int bottom);
void line(int x1, int y1, int x2, int y2);
void moveto(int x, int y);
void lineto(int x, int y);
void outtext(const char* text);
void outtextxy(int x, int y, const char* text);
void settextjustify(int horizontal, int vertical);
void settextstyle(int font, int direction, int size);
void clearviewport();

// Waits for one key code from the screen, without echo. A printable key
// gives its Latin-1 character; Enter 13, Escape 27, Backspace 8, Tab 9. Arrows,
// F1..F12, Home, End, Page Up/Down, Insert and Delete give 0, then the PC
// scan code on the next call. A character without a Latin-1 code gives
// 256. Keys pressed before a wait are kept in order.
int getch();

}  // namespace graphics
