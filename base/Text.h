#pragma once

#include <string>
#include <string_view>

// Unicode text helpers on UTF-8 strings. Invalid UTF-8 input is read with
// U+FFFD in place of the bad bytes.

namespace voltaro::text {

// The ordering a file browser uses: case-insensitive, runs of digits compared
// by value ("Keyboard 2" < "Keyboard 10"), in the user's locale. Names that
// only differ in case still order deterministically; 0 only for equal bytes.
int localizedStandardCompare(std::string_view a, std::string_view b);
inline bool localizedStandardLess(std::string_view a, std::string_view b) {
  return localizedStandardCompare(a, b) < 0;
}

// Locale-independent Unicode lowercasing.
std::string lowercased(std::string_view s);

// Removes white space and line breaks from both ends.
std::string trimmed(std::string_view s);

// Whether `needle` occurs in `haystack`, ignoring case. An empty needle never does.
bool containsIgnoringCase(std::string_view haystack, std::string_view needle);

// `s` without its last user-perceived character (grapheme cluster).
std::string droppingLastCharacter(std::string_view s);

// Only the characters that are numeric in the Unicode sense ("½", "٣", "7").
std::string numericCharactersOnly(std::string_view s);

bool isValidUtf8(std::string_view bytes);

// The bytes as UTF-8 with every invalid sequence replaced by U+FFFD.
std::string repairedUtf8(std::string_view bytes);

}  // namespace voltaro::text
