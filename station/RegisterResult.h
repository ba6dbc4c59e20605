#pragma once

#include <cassert>
#include <concepts>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace tessel {

// Why a register call could not be done: the engine's message, a lost server, a wait given up.
struct RegisterFailure {
    std::string Reason;
};

// What a register call read, or why it could not read it. An empty value (no code yet, no card
// holding it) is an answer of the register; a failure is never mistaken for one.
template <class T>
class [[nodiscard]] RegisterResult {
  public:
    template <class U = T>
    requires(std::is_convertible_v<U&&, T> &&
             !std::is_same_v<std::remove_cvref_t<U>, RegisterResult> &&
             !std::is_same_v<std::remove_cvref_t<U>, RegisterFailure>) RegisterResult(U&& value)
        : value_(std::in_place, std::forward<U>(value)) {}
    RegisterResult(RegisterFailure failure) : reason_(std::move(failure.Reason)) {}

    // True when the register answered.
    explicit operator bool() const { return value_.has_value(); }
    // What it answered; only after it did.
    const T& Value() const& {
        assert(value_);
        return *value_;
    }
    T Value() && {
        assert(value_);
        return std::move(*value_);
    }
    // Why it could not; empty when it answered.
    const std::string& Reason() const { return reason_; }
    // The failure, to pass on as another call's.
    RegisterFailure Failure() const { return {reason_}; }

  private:
    std::optional<T> value_;
    std::string reason_;
};

// A register call that changes something: done, or why not.
class [[nodiscard]] RegisterDone {
  public:
    RegisterDone() = default;
    RegisterDone(RegisterFailure failure) : failed_(true), reason_(std::move(failure.Reason)) {}

    explicit operator bool() const { return !failed_; }
    const std::string& Reason() const { return reason_; }
    RegisterFailure Failure() const { return {reason_}; }

  private:
    bool failed_ = false;
    std::string reason_;
};

}  // namespace tessel
