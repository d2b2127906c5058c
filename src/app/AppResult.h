// The outcome of an application-core operation that reports instead of
// throwing: whether it worked and, when not, why (a text for the user).
#pragma once

#include <string>

namespace velmor {

struct TAppResult {
  bool ok = false;
  std::string error;  // why it failed, for the user; empty when ok

  explicit operator bool() const { return ok; }
  static TAppResult Done() { return {true, {}}; }
  static TAppResult Failed(std::string why) { return {false, std::move(why)}; }
  // Keeps the first failure of a series of steps.
  TAppResult& And(const TAppResult& next) {
    if (ok && !next.ok) *this = next;
    return *this;
  }
};

}  // namespace velmor
