// A binary file seen as one stream of bytes across its records: inserting
// or deleting a byte moves every later byte of the file one place on or
// back, so every record but the last keeps the record width. Works on the
// records' byte lines through the edit window.
#pragma once

#include <cstdint>

#include "fullscreen/fields.h"

namespace qel {

// Inserts `byte` before byte `pos` (0-based) of record `record`; the last
// record grows, or a new one is added when it is full. `record` may be the
// record after the last, to start it. 0 when done; 1 when the position is
// outside the data; the line store's status when it runs out of memory,
// with the file as it was.
std::int16_t stream_insert(int record, int pos, fullscreen::Byte byte);

// Deletes byte `pos` of record `record`; a last record left empty is
// deleted. Status as for stream_insert.
std::int16_t stream_delete(int record, int pos);

// Replaces the `old_count` bytes from byte `pos` of record `record` (they
// may run on into the following records) by the `count` bytes of `bytes`:
// later bytes move on or back through the following records, records left
// empty at the end are deleted and new ones added. 0 when done; 1 when the
// bytes are not all in the data or the file would pass the record limit;
// the line store's status when it runs out of memory, with the file put
// back as far as memory allows.
std::int16_t stream_replace(int record, int pos, int old_count, fullscreen::CBuf bytes, int count);

}  // namespace qel
