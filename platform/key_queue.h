// The keys typed and not yet polled, shared by both keyboard bindings.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

namespace kesp {

class KeyQueue {
 public:
  // Keys typed ahead of the poll that the queue keeps, like the PC's
  // keyboard buffer; a key typed into a full queue is dropped.
  static constexpr size_t kCapacity = 15;

  // Adds one key (one character, or character 0 and a scan code). An empty
  // string is no key and is ignored. False when the key was dropped.
  bool Push(std::string key);

  // The oldest key, removed; "" when none is waiting.
  std::string Pop();

  bool Empty() const { return keys_.empty(); }
  size_t Size() const { return keys_.size(); }

 private:
  std::deque<std::string> keys_;
};

}  // namespace kesp
