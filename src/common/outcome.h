#pragma once
// The result of a command body: its value, or the error text that goes back
// to the page ("Failed to read file: No such file or directory (os error 2)").

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace jottique {

struct Failure {
  std::string message;
};

inline Failure fail(std::string message) { return Failure{std::move(message)}; }

// Outcome<void> carries no value; use Outcome<void>{} for success.
template <class T>
class [[nodiscard]] Outcome {
 public:
  using value_type = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

  Outcome() requires std::is_void_v<T> : state_(std::monostate{}) {}
  Outcome(value_type value) : state_(std::move(value)) {}  // NOLINT: implicit by design
  Outcome(Failure failure) : state_(std::move(failure)) {}  // NOLINT: implicit by design

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  const value_type& value() const& { return std::get<0>(state_); }
  value_type& value() & { return std::get<0>(state_); }
  value_type&& value() && { return std::get<0>(std::move(state_)); }

  const std::string& error() const& { return std::get<1>(state_).message; }
  std::string&& error() && { return std::get<1>(std::move(state_)).message; }

 private:
  std::variant<value_type, Failure> state_;
};

}  // namespace jottique

// A step that can fail, in a function that returns an Outcome (of any type):
// declares `name` as the step's value, or returns the step's failure as it is.
//   OUTCOME_TRY(path, text_argument(call, "path"));
#define OUTCOME_TRY(name, expression)                                                   \
  auto name##_outcome_ = (expression);                                                  \
  if (!name##_outcome_) return ::jottique::fail(std::move(name##_outcome_).error());    \
  auto name = std::move(name##_outcome_).value()

// The same for a step without a value (Outcome<void>).
#define OUTCOME_CHECK(expression)                                                       \
  do {                                                                                  \
    auto outcome_checked_ = (expression);                                               \
    if (!outcome_checked_) return ::jottique::fail(std::move(outcome_checked_).error()); \
  } while (false)
