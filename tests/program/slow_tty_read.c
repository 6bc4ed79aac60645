/* A loaded machine, for the tests: preloaded into the program, it holds
 * each wait for a terminal's input (read, poll, ppoll on a descriptor that
 * is a terminal) for 300 ms before the wait begins, as a scheduler that
 * runs others between a prompt and the read after it would. A Ctrl+Z
 * typed as soon as the prompt shows then always lands in that gap. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

static void hold(int fd) {
  if (!isatty(fd)) return;
  struct timespec left = {0, 300 * 1000 * 1000};
  while (nanosleep(&left, &left) != 0) {
  }
}

ssize_t read(int fd, void* into, size_t size) {
  static ssize_t (*real)(int, void*, size_t);
  if (real == NULL) real = (ssize_t(*)(int, void*, size_t))dlsym(RTLD_NEXT, "read");
  hold(fd);
  return real(fd, into, size);
}

int poll(struct pollfd* fds, nfds_t count, int timeout) {
  static int (*real)(struct pollfd*, nfds_t, int);
  if (real == NULL) real = (int (*)(struct pollfd*, nfds_t, int))dlsym(RTLD_NEXT, "poll");
  if (count > 0) hold(fds[0].fd);
  return real(fds, count, timeout);
}

int ppoll(struct pollfd* fds, nfds_t count, const struct timespec* timeout, const sigset_t* mask) {
  static int (*real)(struct pollfd*, nfds_t, const struct timespec*, const sigset_t*);
  if (real == NULL) {
    real = (int (*)(struct pollfd*, nfds_t, const struct timespec*, const sigset_t*))dlsym(
        RTLD_NEXT, "ppoll");
  }
  if (count > 0) hold(fds[0].fd);
  return real(fds, count, timeout, mask);
}
