// J6/J7 decoding at a position inside a larger file (`.seq` frames). For the decoders here and the texture code.
#pragma once

#include "formats/image_cursor.h"

struct Image;

// From the magic word on.
bool decode_j7(ByteCursor &c, Image *out);
// After the magic word; channels 3 (J6) or 4 (J7).
bool decode_j7_body(ByteCursor &c, int channels, Image *out);
