// The table definitions are generated.
#include "engine/encoding/data/glyph_name_encodings.h"
