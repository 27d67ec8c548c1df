#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "base/Time.h"

namespace voltaro::phone {

// Runs one voltaro-phone command line (the arguments after the program name).
// `--link -` reads the link from `in`; results go to `out`, messages to `err`;
// `wallNow` stands in for a missing --time or --now. Returns 0, 1 when something does not open or decode, 2
// on bad usage, or 3 when the loopback hub cannot be reached or refuses a
// write. No secret or key is ever written to `err`.
int runPhone(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
             AbsoluteTime wallNow);

}  // namespace voltaro::phone
