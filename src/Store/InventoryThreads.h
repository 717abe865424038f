#pragma once

#include <cstddef>

namespace quorvane {

// A scan's results at least this long are freed on the background pool rather than by whoever lets
// go of them last.
inline constexpr std::size_t largeInventory = 1000;

} // namespace quorvane
