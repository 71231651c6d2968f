#pragma once
// Drags entering the program's windows, as the system tells them. Qt goes on with a drag whose
// source vanished without ending it (no drop, no leave): the next drag then reaches the window as
// moves with no enter, and only the system's own messages tell it apart.
#include <cstdint>

namespace fennick::platform {

// How many drags have entered any of the program's windows since the first call, which starts
// the count; a window that saw a different count at its last enter has a new drag over it. On the
// UI thread. Stays 0 where the system's drags are not watched.
std::uint64_t drag_entries();

}  // namespace fennick::platform
