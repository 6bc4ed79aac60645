// The Wayland window's frames in shared memory: up to three wl_shm
// buffers (XRGB8888, each in a memfd of its own), so that the next frame is
// written while the compositor still reads the last. A buffer the
// compositor holds (attached, not yet released) is never written; one of
// another size is made again once it is released. A compositor may hold
// two at once, the frame it shows and one it has not shown yet (sway does
// while it tiles a new window): with only two, the frame of the size it
// then asks for would wait for a release that comes only after that frame
// (sway gives up waiting after 200 ms). A buffer is made only when the
// others are held at a paint: a still chart needs one.
//
// Which slot a frame goes into is a pure decision (pick_slot), so that it
// can be checked against any order of paints, resizes and releases.
#pragma once

#include <array>
#include <cstdint>

struct wl_buffer;
struct wl_shm;

namespace graphics {

struct SlotState {
  bool made = false;  // a buffer is there
  bool held = false;  // attached and not released: the compositor reads it
  int width = 0, height = 0;
};

inline constexpr int kBufferSlots = 3;

// The slot to write a width × height frame into, or -1 when every made
// buffer is held and no slot is free (the frame waits for a release). A
// free buffer of that size first, then an empty slot, then a free buffer
// of another size (made again); never a held one.
int pick_slot(const std::array<SlotState, kBufferSlots>& slots, int width, int height);

class ShmBuffers {
 public:
  explicit ShmBuffers(wl_shm* shm) : shm_(shm) {}
  ~ShmBuffers();
  ShmBuffers(const ShmBuffers&) = delete;
  ShmBuffers& operator=(const ShmBuffers&) = delete;

  struct Frame {
    wl_buffer* buffer = nullptr;
    std::uint32_t* pixels = nullptr;  // height rows of width pixels, no padding
    int width = 0, height = 0;
  };
  // A buffer of that size to write into, made if need be; buffer null when
  // all are held (try again at the next release) or none can be made
  // (failed() then says so).
  Frame acquire(int width, int height);
  // The frame acquire gave is attached: held until the compositor
  // releases it.
  void attached(wl_buffer* buffer);
  // Whether a frame could be acquired now (a buffer free, or a slot).
  bool can_acquire(int width, int height) const { return pick_slot(states(), width, height) >= 0; }
  // Whether making a buffer failed (no memory, no memfd).
  bool failed() const { return failed_; }

 private:
  struct Slot {
    SlotState state;
    wl_buffer* buffer = nullptr;
    void* memory = nullptr;
    std::size_t bytes = 0;
  };
  std::array<SlotState, kBufferSlots> states() const;
  bool make(Slot& slot, int width, int height);
  static void drop(Slot& slot);

  wl_shm* shm_;
  std::array<Slot, kBufferSlots> slots_{};
  bool failed_ = false;
};

}  // namespace graphics
