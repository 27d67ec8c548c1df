// The pairing link: voltaro://pair?secret=…&name=…[&on=…].
#include <algorithm>

#include "hub/Crypto.h"
#include "hub/Pairing.h"

namespace voltaro {
namespace {

constexpr std::string_view kLinkPrefix = "voltaro://pair?";

// Keeps the RFC 3986 unreserved characters and "=" (the base64 padding; every
// query parser splits a pair at its first "="). Everything else, "+" and "&"
// included, is escaped, so form parsers (which read "+" as a space) and
// RFC 3986 parsers agree on the value.
std::string percentEncoded(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  for (const char c : value) {
    // Where char is signed, bytes from 80 up are negative and would index before kHex. As
    // unsigned, the UTF-8 bytes C3 A9 become "%C3%A9".
    const auto byte = static_cast<unsigned char>(c);
    const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_' || c == '~' || c == '=';
    if (kept) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0x0F]);
    }
  }
  return out;
}

// Gives 0 to 15 for a digit of either case and -1 for anything else, which percentDecoded takes as
// a broken escape.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// "+" stays a plus, as the link's writers mean it.
std::optional<std::string> percentDecoded(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '%') {
      out.push_back(value[i]);
      continue;
    }
    // Two characters must follow the percent sign: "%4" is refused, while "%41" passes and gives
    // 65, the letter A.
    if (i + 2 >= value.size()) return std::nullopt;
    const int high = hexValue(value[i + 1]);
    const int low = hexValue(value[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<char>(high * 16 + low));
    // Skips the two digits; the loop's own increment steps past the percent sign.
    i += 2;
  }
  return out;
}

}  // namespace

std::string pairingURL(const Pairing& pairing) {
  std::string secret = crypto::base64Encode(pairing.secret);
  // Swapped before encoding, because percentEncoded keeps "-" and "_" but would expand "+" to
  // "%2B" and "/" to "%2F".
  std::replace(secret.begin(), secret.end(), '+', '-');
  std::replace(secret.begin(), secret.end(), '/', '_');
  std::string url(kLinkPrefix);
  url.append("secret=").append(percentEncoded(secret));
  url.append("&name=").append(percentEncoded(pairing.macName));
  // Left out for `mac`, which pairingFromURL assumes when the key is missing.
  if (pairing.madeOn != DeviceKind::mac) url.append("&on=").append(percentEncoded(rawText(pairing.madeOn)));
  return url;
}

std::optional<Pairing> pairingFromURL(std::string_view url) {
  if (!url.starts_with(kLinkPrefix)) return std::nullopt;
  std::string_view query = url.substr(kLinkPrefix.size());
  // Cuts only a real fragment: a "#" inside a name was written as "%23" and is still escaped here.
  if (const auto fragment = query.find('#'); fragment != std::string_view::npos) query = query.substr(0, fragment);

  std::optional<std::string> secretText, name, on;
  while (!query.empty()) {
    // For the last item find returns npos, so the bound makes it end with the query. With
    // "a=1&b=2" the first pass removes four characters, the second the remaining three, and the
    // loop stops.
    const auto end = std::min(query.find('&'), query.size());
    const std::string_view item = query.substr(0, end);
    query.remove_prefix(std::min(end + 1, query.size()));
    const auto equals = item.find('=');
    // Items without "=" are skipped, including the empty one in "&&". Splitting at the first "="
    // leaves base64 padding in the value.
    if (equals == std::string_view::npos) continue;
    // Decoded only after splitting, so an escaped "&" or "=" stays part of its key or value.
    auto key = percentDecoded(item.substr(0, equals));
    auto value = percentDecoded(item.substr(equals + 1));
    // A broken escape rejects the link even under a key that is otherwise ignored.
    if (!key || !value) return std::nullopt;
    // The first occurrence of a key wins.
    if (*key == "secret" && !secretText) secretText = std::move(value);
    if (*key == "name" && !name) name = std::move(value);
    if (*key == "on" && !on) on = std::move(value);
  }
  if (!secretText || !name) return std::nullopt;

  // Restores the standard base64 alphabet, then the padding. A 32-byte secret takes 44 characters
  // including one "="; if that was stripped, the 43 left get it back.
  std::replace(secretText->begin(), secretText->end(), '-', '+');
  std::replace(secretText->begin(), secretText->end(), '_', '/');
  while (secretText->size() % 4 != 0) secretText->push_back('=');
  auto secret = crypto::base64Decode(*secretText);
  if (!secret) return std::nullopt;

  DeviceKind madeOn = DeviceKind::mac;
  if (on) {
    const auto kind = deviceKindFromRawText(*on);
    if (!kind) return std::nullopt;
    madeOn = *kind;
  }
  return Pairing{std::move(*secret), std::move(*name), madeOn};
}

}  // namespace voltaro
