/*
 * Loads a fixture relative to VOLTARO_SOURCE_DIR, or to the working directory when that is unset;
 * a missing file fails the test but still yields an empty string.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "base/Files.h"

namespace voltaro::testing {

// A recorded tool output from tests/accessories/fixtures/.
inline std::string accessoryFixture(const std::string& name) {
  const char* root = std::getenv("VOLTARO_SOURCE_DIR");
  const std::filesystem::path base = root ? root : ".";
  auto text = readFile(base / "tests/accessories/fixtures" / name);
  EXPECT_TRUE(text) << "missing fixture " << name;
  return text.value_or("");
}

}  // namespace voltaro::testing
