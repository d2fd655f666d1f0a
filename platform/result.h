// A value or the reason there is none: how a call that can fail says so.
// The reason is a sentence for the user ("the tracks are longer than 99
// minutes together"); the caller adds where it came from.
#pragma once

#include <string>
#include <type_traits>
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
  // Anything that converts to T converts to a Result holding it (a
  // unique_ptr of a derived class to one of its base, for instance).
  template <class U>
    requires std::is_convertible_v<U&&, T> && (!std::is_same_v<std::remove_cvref_t<U>, Failure>)
  Result(U&& value) : state_(std::in_place_index<0>, std::forward<U>(value)) {}
  Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // The value; only when ok().
  T& operator*() { return std::get<0>(state_); }
  const T& operator*() const { return std::get<0>(state_); }
  T* operator->() { return &std::get<0>(state_); }
  const T* operator->() const { return &std::get<0>(state_); }

  // Moves the value out; only when ok() (else std::bad_variant_access).
  T value() && { return std::move(std::get<0>(state_)); }

  // The reason; only when !ok().
  const std::string& error() const { return std::get<1>(state_).why; }

 private:
  std::variant<T, Failure> state_;
};

// Success with nothing to give back (`return {};`), or the reason.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure failure) : failure_(std::move(failure)), ok_(false) {}

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  // The reason; empty when ok().
  const std::string& error() const { return failure_.why; }

 private:
  Failure failure_;
  bool ok_ = true;
};

}  // namespace kesp
