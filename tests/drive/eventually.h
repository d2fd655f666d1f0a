// Waiting for a state instead of sleeping for a while: the drive's tests ask
// again and again until what they wait for shows, and give up only when a run
// has plainly hung. A slow or busy machine makes them slower, never wrong.
#pragma once

#include <chrono>
#include <thread>

namespace kesp::drive::testing {

// Long enough that only a hung run reaches it, whatever else the machine does.
inline constexpr std::chrono::seconds kHungRun{60};

// Calls `done` until it returns true or `limit` has passed; what it returned last.
template <class Predicate>
bool Eventually(Predicate done, std::chrono::milliseconds limit = kHungRun) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace kesp::drive::testing
