#pragma once

#include <nlohmann/json_fwd.hpp>

// The JSON types by name only, for headers that declare codecs; sources that
// build or read documents include base/Json.h.

namespace voltaro {

using Json = nlohmann::json;
// For writing: keeps keys in insertion order where a document fixes one.
using OrderedJson = nlohmann::ordered_json;

}  // namespace voltaro
