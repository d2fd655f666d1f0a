/*
 * Keeps typed keys in arrival order, refusing new ones when full.
 */
#include "platform/key_queue.h"

#include <utility>

namespace kesp {

bool KeyQueue::Push(std::string key) {
  // Storing it would make Pop's "" ambiguous.
  if (key.empty()) return true;
  if (keys_.size() >= kCapacity) return false;
  keys_.push_back(std::move(key));
  return true;
}

std::string KeyQueue::Pop() {
  if (keys_.empty()) return {};
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

}  // namespace kesp
