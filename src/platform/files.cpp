/*
 * Advances past whatever each write call accepted and retries from the same offset when a signal
 * interrupts; empty input succeeds without a call.
 */
#include "platform/files.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace platform {

bool write_all(int fd, std::string_view bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote > 0) {
      done += static_cast<size_t>(wrote);
    } else if (wrote == 0 || errno != EINTR) {
      return false;
    }
  }
  return true;
}

}  // namespace platform
