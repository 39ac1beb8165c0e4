#pragma once
// What a call to the system came to, with the system's own reason taken at
// the failure itself: a reason read later may already belong to another call
// (the thread's last error is overwritten by whatever runs in between).
#include <string>
#include <utility>

namespace os {

// Done, or not done and why.
class [[nodiscard]] Status {
 public:
  static Status Done() { return Status(); }
  static Status Failed(std::string reason) { return Status(std::move(reason), false); }
  // Failed because what was asked for is no longer there (or, on Windows,
  // is being deleted): a watch takes that as no error at all.
  static Status Gone(std::string reason) { return Status(std::move(reason), true); }

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  // Empty when done.
  const std::string& reason() const { return reason_; }
  bool gone() const { return gone_; }

 private:
  Status() = default;
  Status(std::string reason, bool gone) : ok_(false), gone_(gone), reason_(std::move(reason)) {}

  bool ok_ = true;
  bool gone_ = false;
  std::string reason_;
};

// A value, or why there is none.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)), ok_(true) {}  // NOLINT: a value converts as it is
  static Result Failed(std::string reason) { return Result(std::move(reason), 0); }
  Result(Status failure) : ok_(false), gone_(failure.gone()), reason_(failure.reason()) {}  // NOLINT: passes a failure on

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const std::string& reason() const { return reason_; }
  bool gone() const { return gone_; }

  T& value() { return value_; }
  const T& value() const { return value_; }
  T& operator*() { return value_; }
  const T& operator*() const { return value_; }
  T* operator->() { return &value_; }
  const T* operator->() const { return &value_; }
  // The failure alone, to pass on.
  Status status() const {
    if (ok_) return Status::Done();
    return gone_ ? Status::Gone(reason_) : Status::Failed(reason_);
  }

 private:
  Result(std::string reason, int) : ok_(false), reason_(std::move(reason)) {}

  T value_{};
  bool ok_;
  bool gone_ = false;
  std::string reason_;
};

}  // namespace os
