#include "platform/drag_entries.hpp"

namespace fennick::platform {

// Not watched here: OLE's drag messages reach Qt inside its drop target, out of a filter's sight.
std::uint64_t drag_entries() { return 0; }

}  // namespace fennick::platform
