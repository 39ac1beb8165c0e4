/*
 * Writes a whole buffer to a descriptor in a loop, then closes it.
 */
#include "os/posix/WriteAll.h"

#include <unistd.h>

#include <cerrno>

namespace os {

bool WriteAllAndClose(int fd, std::string_view bytes) {
  bool ok = true;
  while (!bytes.empty()) {
    ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as a failure, so the loop cannot spin forever.
    if (wrote <= 0) {
      ok = false;
      break;
    }
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  // The descriptor is closed even after a failed write.
  return ::close(fd) == 0 && ok;
}

}  // namespace os
