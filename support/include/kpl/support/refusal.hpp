#pragma once
// A result or the reason it was refused. Format code answers with one; where the answer has to
// become a bare 0 at an export, the reason is left with the platform (KplSetRefusal) for the
// host to show.
#include <string>
#include <utility>
#include <variant>

namespace kpl {

// Why a file or a request was turned down, in words for the user.
struct Refusal {
  std::string reason;
};

// A value, or the refusal that stands in its place.
template <class T>
class Refusable {
 public:
  Refusable(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Refusable(Refusal refusal) : state_(std::in_place_index<1>, std::move(refusal)) {}

  bool has_value() const { return state_.index() == 0; }
  explicit operator bool() const { return has_value(); }
  const T& operator*() const { return std::get<0>(state_); }
  T& operator*() { return std::get<0>(state_); }
  const T* operator->() const { return &std::get<0>(state_); }
  T* operator->() { return &std::get<0>(state_); }
  // Only for a refused result.
  const Refusal& refusal() const { return std::get<1>(state_); }
  const std::string& reason() const { return refusal().reason; }

 private:
  std::variant<T, Refusal> state_;
};

// What a step that yields nothing answers: done, or why not.
struct Done {};
using Outcome = Refusable<Done>;

// Leaves the refusal's reason with the platform for the host and answers false: the value a
// refusing call answers at its export.
bool LeaveRefusal(const Refusal& refusal);

// Where a result has to become an export's answer: the value, or `whenRefused` after leaving
// the reason with the platform.
template <class T>
T ValueOrLeaveRefusal(Refusable<T> result, T whenRefused) {
  if (result) return std::move(*result);
  LeaveRefusal(result.refusal());
  return whenRefused;
}

}  // namespace kpl
