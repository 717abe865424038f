#pragma once

#include <cstddef>

namespace quorvane {

// The numbers that size work shared out over threads or kept off the window's thread, each with
// the measurement that keeps it.

// Threads a loop asks for beside the caller's, at most. Decoding the state file's product and
// history arrays on four threads in all keeps bench_statefile's load within its 3.0x target (on one
// thread it read 2.9-4.0x on a loaded machine).
inline constexpr std::size_t maxLoopHelperThreads = 3;

// Product lists of at least this many products, and a scan's results as long, are freed on the loop
// pool. Freed on the window's thread at 20,000 products, actions-20000's "quarantine one bundle"
// stalled it 52 ms in two runs of three (target 50 ms; 12-38 ms freed on the pool). A list this
// short frees in well under a millisecond wherever it goes.
inline constexpr std::size_t largeListProducts = 1000;

// The fewest bundles each thread reads in a scan. Bundles read on one thread, bench_scan's scan of
// 5,000 bundles took 2.5-2.9 times as long, and scan / du -sb read 1.48-1.54 against its 1.5
// target (0.56-0.78 on four threads).
inline constexpr std::size_t bundlesPerReaderThread = 8;

// The fewest records each thread takes when a long record array is decoded or encoded on several
// threads. A product record decodes in about 3.4 microseconds; one helper thread broke even at about
// 64 of them and saved 0.5 ms at 512 (1.74 -> 1.27 ms), so a short array, which loads within a few
// milliseconds anyway, keeps the pool free. Encoded on one thread, bench_statefile's save read
// 2.01-3.87x against its 3.0x target (missed in 2 of 16 runs); on four, the JSON tree is built in
// 67-77 ms instead of 115-154 ms and the save read 1.92-2.81x.
inline constexpr std::size_t jsonRecordsPerThread = 512;

// A JSON document at least this long (a state file) is checked for repeated keys on a second thread
// while its records are decoded; everything on one thread read 3.4-5.4x against bench_statefile's
// 3.0x load target.
inline constexpr std::size_t largeJsonDocument = std::size_t(1) << 20;

} // namespace quorvane
