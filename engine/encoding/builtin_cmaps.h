#pragma once

#include <string>

#include "engine/encoding/code_to_unicode_map.h"

namespace QvExtract {

// A built-in CMap by its bare name (no solidus, exact case). The map is built once per
// process and stays valid and unchanged until exit; unknown names give an empty map.
const QvCodeToUnicodeMap& load_system_unicode_cmap_by_name(const std::string& name);

// The CID-to-Unicode map of a character collection ("Adobe-Japan1", ...: registry and
// ordering joined by a hyphen); an empty map for any other collection.
const QvCodeToUnicodeMap& load_collection_unicode_cmap(const std::string& collection);

}  // namespace QvExtract
