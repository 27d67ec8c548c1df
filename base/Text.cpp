/*
 * Converts UTF-8 to ICU's UTF-16 strings, works on those and converts results back. Indexes
 * therefore count UTF-16 units, and the loops move by whole code points to keep surrogate pairs
 * together. Comparison asks a collator kept per thread first, then case folding, then bytes, so it
 * yields an order even without a collator.
 */
#include "base/Text.h"

#include <unicode/brkiter.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <memory>

namespace voltaro::text {
namespace {

icu::UnicodeString fromUtf8(std::string_view s) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

std::string toUtf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

// Collators are costly to build and not thread-safe to share: one per thread.
icu::Collator* standardCollator() {
  // The lambda runs once per thread, so a later change of the default locale does not reach a
  // collator already built. A null result is kept as well, and comparison then goes without it.
  thread_local std::unique_ptr<icu::Collator> collator = [] {
    UErrorCode status = U_ZERO_ERROR;
    // The C/POSIX locale's collation orders by code point; use the root order there.
    icu::Locale locale = icu::Locale::getDefault();
    if (std::string_view(locale.getVariant()) == "POSIX") locale = icu::Locale::getRoot();
    std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(locale, status));
    if (U_FAILURE(status) || !c) {
      status = U_ZERO_ERROR;
      c.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    }
    if (c) {
      c->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
      c->setStrength(icu::Collator::SECONDARY);  // ignore case and width
    }
    return c;
  }();
  return collator.get();
}

int sign(int v) { return (v > 0) - (v < 0); }

}  // namespace

int localizedStandardCompare(std::string_view a, std::string_view b) {
  const auto ua = fromUtf8(a);
  const auto ub = fromUtf8(b);
  if (auto* collator = standardCollator()) {
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result = collator->compare(ua, ub, status);
    if (U_SUCCESS(status) && result != UCOL_EQUAL) return result == UCOL_LESS ? -1 : 1;
  }
  // Forced ordering among equal-looking names: lowercase first, then bytes.
  const int folded = sign(ua.caseCompare(ub, U_FOLD_CASE_DEFAULT));
  // "file 01" and "file 1" are equal to the collator, because digit runs compare by value; here
  // "0" sorts before "1" and gives -1.
  if (folded != 0) return folded;
  return sign(b.compare(a));  // "a" before "A", as lowercase sorts first
}

std::string lowercased(std::string_view s) { return toUtf8(fromUtf8(s).toLower(icu::Locale::getRoot())); }

std::string trimmed(std::string_view s) {
  const auto u = fromUtf8(s);
  int32_t start = 0;
  int32_t end = u.length();
  while (start < end && u_isUWhiteSpace(u.char32At(start))) start = u.moveIndex32(start, 1);
  // For " a " the end goes from 3 to 2 and stops at "a", leaving start 1 and length 1. Text that
  // is all white space leaves start equal to end, an empty result.
  while (end > start) {
    const int32_t previous = u.moveIndex32(end, -1);
    if (!u_isUWhiteSpace(u.char32At(previous))) break;
    end = previous;
  }
  return toUtf8(icu::UnicodeString(u, start, end - start));
}

bool containsIgnoringCase(std::string_view haystack, std::string_view needle) {
  if (needle.empty()) return false;
  // Full case folding can change the length: "ß" becomes "ss", so "STRASSE" is found in "straße".
  auto h = fromUtf8(haystack).foldCase();
  auto n = fromUtf8(needle).foldCase();
  return h.indexOf(n) >= 0;
}

std::string droppingLastCharacter(std::string_view s) {
  const auto u = fromUtf8(s);
  if (u.isEmpty()) return {};
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  int32_t cut = 0;
  if (U_SUCCESS(status) && it) {
    it->setText(u);
    it->last();
    // From the end, previous() gives the start of the last cluster: for "e" plus a combining
    // accent that is 0, while the fallback below would remove just the accent.
    cut = std::max(0, it->previous());
  } else {
    cut = u.moveIndex32(u.length(), -1);
  }
  return toUtf8(icu::UnicodeString(u, 0, cut));
}

std::string numericCharactersOnly(std::string_view s) {
  const auto u = fromUtf8(s);
  icu::UnicodeString kept;
  for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
    const UChar32 c = u.char32At(i);
    if (u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE) kept.append(c);
  }
  return toUtf8(kept);
}

bool isValidUtf8(std::string_view bytes) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  // With no buffer this only measures: valid non-empty text reports an overflow, which counts as
  // success below, while a malformed sequence reports a different error.
  u_strFromUTF8(nullptr, 0, &length, bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  return status == U_BUFFER_OVERFLOW_ERROR || status == U_STRING_NOT_TERMINATED_WARNING || U_SUCCESS(status);
}

std::string repairedUtf8(std::string_view bytes) {
  if (isValidUtf8(bytes)) return std::string(bytes);
  return toUtf8(fromUtf8(bytes));
}

}  // namespace voltaro::text
