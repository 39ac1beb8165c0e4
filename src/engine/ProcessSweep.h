#pragma once
// The process sweep: terminates running processes named in the library.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/HackerLibrary.h"
#include "os/Processes.h"

namespace engine {

inline constexpr int kSweepLookups = 100;

// The id of a running process whose image name equals `image_name` (the
// snapshot's first entry never compared), or 0.
std::uint32_t FindProcessByImageName(os::Processes& processes, const std::string& image_name);

// For every entry, 100 look-ups: each found process is terminated;
// `add_row(name, image, "Killed"/"Failed")` for each attempt and
// `play_sound()` after each kill. A process still running after the wait
// for its end is a failed kill; the wait is made once per process. The
// rows are those of 100 snapshot walks per entry, but an entry whose first
// snapshot shows nothing is done at once, and until one of its processes
// was killed, a snapshot is reused as long as nothing changed it.
void SweepProcesses(const HackerLibrary& library, os::Processes& processes,
                    const std::function<void(const std::string&, const std::string&,
                                             const std::string&)>& add_row,
                    const std::function<void()>& play_sound);

}  // namespace engine
