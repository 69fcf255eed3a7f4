#pragma once
// Writing through a file descriptor, which may take less than it is given or be cut short by a
// signal.

#include <string_view>

namespace platform {

// Writes the whole of `bytes` to `fd`, going on after a short or interrupted write; false when a
// write fails or takes nothing, with errno as the failing write left it.
bool write_all(int fd, std::string_view bytes);

}  // namespace platform
