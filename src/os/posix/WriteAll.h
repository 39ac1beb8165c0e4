#pragma once
#include <string_view>

namespace os {

// Writes every byte to the descriptor (going on after short writes and
// interrupted calls), then closes it; false when a write or the close failed.
bool WriteAllAndClose(int fd, std::string_view bytes);

}  // namespace os
