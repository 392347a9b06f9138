// Placeholder until the decoder lands: data that does not inflate comes back unchanged.

#include "engine/document/inflate.h"

namespace QvExtract {

std::vector<unsigned char> QvInflate::decompress(const std::vector<unsigned char>& data) { return data; }

}  // namespace QvExtract
