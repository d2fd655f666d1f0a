// A value or the reason there is none: how a call that can fail says so.
// The reason is a sentence for the user ("the tracks are longer than 99
// minutes together"); the caller adds where it came from.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace kesp {

// What a failed call returns: `return Failure{"no such file"};`.
struct Failure {
  std::string why;
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // The value; only when ok().
  T& operator*() { return std::get<0>(state_); }
  const T& operator*() const { return std::get<0>(state_); }
  T* operator->() { return &std::get<0>(state_); }
  const T* operator->() const { return &std::get<0>(state_); }

  // The reason; only when !ok().
  const std::string& error() const { return std::get<1>(state_).why; }

 private:
  std::variant<T, Failure> state_;
};

}  // namespace kesp
