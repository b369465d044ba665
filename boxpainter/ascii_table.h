// The table that turns a drawing into plain ASCII: every line character of
// code page 437 becomes "|", "-", "=" or "+", the arrowheads and arrows
// "^", "v", "<" and ">", every other byte above 127 ".", the rest stays.
// Made for field_translate.
#pragma once

#include "fullscreen/fields.h"

namespace qel {

const fullscreen::Byte (&ascii_table())[256];

}  // namespace qel
