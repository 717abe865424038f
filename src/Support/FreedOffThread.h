#pragma once

#include "Support/ParallelFor.h"

#include <memory>
#include <utility>

namespace quorvane {

// `value` shared; when `large`, it is freed on the loop pool. Freeing tens of thousands of products
// takes tens of milliseconds, and the last holder to let go is often on the window's thread: freed
// there, the actions benchmark's "quarantine one bundle" at 20,000 products stalls the window
// 52 ms in two runs of three (target 50 ms; 12-38 ms freed here).
template <class T>
std::shared_ptr<const T> shareFreedOffThread(T value, bool large) {
    return {new T(std::move(value)), [large](const T* held) {
                if (!large) {
                    delete held;
                    return;
                }
                startOnLoopPool([held] { delete held; });
            }};
}

} // namespace quorvane
