#include "graphics/screens/window/shm_buffers.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client-protocol.h>

#include <limits>

namespace graphics {

int pick_slot(const std::array<SlotState, kBufferSlots>& slots, int width, int height) {
  for (int i = 0; i < kBufferSlots; ++i) {
    const SlotState& s = slots[i];
    if (s.made && !s.held && s.width == width && s.height == height) return i;
  }
  for (int i = 0; i < kBufferSlots; ++i) {
    if (!slots[i].made) return i;
  }
  for (int i = 0; i < kBufferSlots; ++i) {
    if (!slots[i].held) return i;
  }
  return -1;
}

namespace {
constexpr wl_buffer_listener kReleaseListener = {
    .release =
        [](void* data, wl_buffer* buffer) {
          static_cast<void>(buffer);
          static_cast<SlotState*>(data)->held = false;
        },
};
}  // namespace

ShmBuffers::~ShmBuffers() {
  for (Slot& slot : slots_) drop(slot);
}

std::array<SlotState, kBufferSlots> ShmBuffers::states() const {
  std::array<SlotState, kBufferSlots> out;
  for (int i = 0; i < kBufferSlots; ++i) out[i] = slots_[i].state;
  return out;
}

void ShmBuffers::drop(Slot& slot) {
  if (slot.buffer != nullptr) wl_buffer_destroy(slot.buffer);
  if (slot.memory != nullptr) munmap(slot.memory, slot.bytes);
  slot = Slot{};
}

bool ShmBuffers::make(Slot& slot, int width, int height) {
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  const std::size_t bytes = stride * static_cast<std::size_t>(height);
  if (bytes == 0 || bytes > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    return false;
  }
  const int fd = memfd_create("chartmaker-frame", MFD_CLOEXEC);
  if (fd < 0) return false;
  if (ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
    ::close(fd);
    return false;
  }
  void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (memory == MAP_FAILED) {
    ::close(fd);
    return false;
  }
  wl_shm_pool* pool = wl_shm_create_pool(shm_, fd, static_cast<std::int32_t>(bytes));
  ::close(fd);  // the compositor has its own descriptor once the request is sent
  wl_buffer* buffer = pool != nullptr ? wl_shm_pool_create_buffer(pool, 0, width, height,
                                                                  static_cast<std::int32_t>(stride),
                                                                  WL_SHM_FORMAT_XRGB8888)
                                      : nullptr;
  if (pool != nullptr) wl_shm_pool_destroy(pool);  // the buffer keeps the memory
  if (buffer == nullptr) {
    munmap(memory, bytes);
    return false;
  }
  slot.buffer = buffer;
  slot.memory = memory;
  slot.bytes = bytes;
  slot.state = SlotState{true, false, width, height};
  wl_buffer_add_listener(buffer, &kReleaseListener, &slot.state);
  return true;
}

ShmBuffers::Frame ShmBuffers::acquire(int width, int height) {
  const int at = pick_slot(states(), width, height);
  if (at < 0) return {};
  Slot& slot = slots_[at];
  if (slot.state.made && (slot.state.width != width || slot.state.height != height)) drop(slot);
  if (!slot.state.made && !make(slot, width, height)) {
    failed_ = true;
    return {};
  }
  return Frame{slot.buffer, static_cast<std::uint32_t*>(slot.memory), width, height};
}

void ShmBuffers::attached(wl_buffer* buffer) {
  for (Slot& slot : slots_) {
    if (slot.buffer == buffer) slot.state.held = true;
  }
}

}  // namespace graphics
