#pragma once

#include <string>
#include <utility>

namespace voltaro {

// Outcome of an operation whose caller only logs why it failed.
class Status {
 public:
  static Status success() { return Status(); }
  static Status failure(std::string description) { return Status(std::move(description), false); }

  bool ok() const { return ok_; }
  // The localized description of the failure; empty on success.
  const std::string& description() const { return description_; }

  bool operator==(const Status&) const = default;

 private:
  Status() = default;
  Status(std::string description, bool ok) : description_(std::move(description)), ok_(ok) {}

  std::string description_;
  bool ok_ = true;
};

}  // namespace voltaro
