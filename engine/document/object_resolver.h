#pragma once
// What the stream filters need of a document: the objects that a stream dictionary's
// indirect /Filter and /DecodeParms values refer to. The document is one; the filters know
// no more of it.

#include <string>

namespace QvExtract {

class QvObjectResolver {
 public:
  virtual ~QvObjectResolver() = default;
  // The dictionary text of object `num` (an indirect /DecodeParms entry), or the first
  // balanced dictionary of its body; empty when it has neither.
  virtual std::string resolved_dict(int num) = 0;
  // The body of object `num` (an indirect /Filter value); empty when it cannot be read.
  virtual std::string resolved_body(int num) = 0;
};

}  // namespace QvExtract
