#pragma once
// Standard input as a file to check: a stream cannot seek, so it is read
// forward once, keeping only the bytes the library's entries compare.
#include <istream>
#include <memory>
#include <vector>

#include "engine/SignatureCheck.h"
#include "os/FileSystem.h"

namespace cli {

// Reads `in` up to the end of the last of `windows` (or to its end, when
// shorter); fails when the stream cannot be read.
os::Result<std::unique_ptr<os::File>> ReadStream(std::istream& in, std::vector<engine::Window> windows);

}  // namespace cli
