#pragma once

#include <cstddef>

namespace quorvane {

// The numbers that size work shared out over threads or kept off the window's thread, each with
// the measurement that keeps it.

// Threads a loop asks for beside the caller's, at most. Decoding and encoding the state file's
// product and history arrays on four threads in all made bench_statefile's load about 2.2x and its
// save 2.5x faster than on one.
inline constexpr std::size_t maxLoopHelperThreads = 3;

// Product lists of at least this many products, and a scan's results as long, are freed on the loop
// pool. Freed on the window's thread at 20,000 products, actions-20000's "quarantine one bundle"
// stalled it 52 ms in two runs of three (target 50 ms; 12-38 ms freed on the pool). A list this
// short frees in well under a millisecond wherever it goes.
inline constexpr std::size_t largeListProducts = 1000;

} // namespace quorvane
