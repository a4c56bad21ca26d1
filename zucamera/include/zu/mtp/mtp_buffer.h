#pragma once
// mtpbuffer_t: one PTP data phase. A growable byte buffer that starts with a 12-byte
// container header followed by the payload. The transport moves only the payload;
// the header is a local frame whose one maintained field is the total length.
//
// Writers append at the write offset through a reserve/commit pair. Readers parse
// the payload at a cursor the caller owns (a byte offset into the payload); every
// read checks the bytes left first and leaves cursor and output alone on failure.
#include "zu/core/core_buffer.h"
#include "zu/core/core_string.h"
#include "zu/core/core_stringarray.h"
#include "zu/core/inline/core_array.h"

namespace zu {

struct datetime_t;
struct mtpvalue_t;
struct mtpdataset_t;

struct mtpheader_t {
  u32 num_bytes;  // header + payload
  u16 type;
  u16 code;
  u32 transaction_id;
};
static_assert(sizeof(mtpheader_t) == 12);

struct mtpbuffer_t {
  buffer_t buffer;
  u8* ptr;  // start of the bytes while a reservation is open, else null
  bool has_header;
  u64 offset;       // absolute write position, header included
  u64 granularity;  // reservations are rounded up to a multiple of it
};

// A PTP string counts its 16-bit units, the terminating one included, in one byte.
constexpr u64 MTP_MAX_STRING_UNITS = 255;

void mtpbuffer_init(mtpbuffer_t& buf);
void mtpbuffer_reset(mtpbuffer_t& buf);
void mtpbuffer_free(mtpbuffer_t& buf);
mtpheader_t* mtpbuffer_header(mtpbuffer_t& buf);
const u8* mtpbuffer_payload(const mtpbuffer_t& buf);
u64 mtpbuffer_payload_size(const mtpbuffer_t& buf);
bool mtpbuffer_reserve(mtpbuffer_t& buf, u64 n, u8*& out);
void mtpbuffer_commit(mtpbuffer_t& buf, u64 n);

// Writers: each appends its encoding; false when the storage cannot be had (or the
// value cannot be expressed on the wire), and the buffer is then unchanged.
bool mtpbuffer_write_uint8(mtpbuffer_t& buf, u8 value);
bool mtpbuffer_write_int16(mtpbuffer_t& buf, s16 value);
bool mtpbuffer_write_uint16(mtpbuffer_t& buf, u16 value);
bool mtpbuffer_write_int32(mtpbuffer_t& buf, s32 value);
bool mtpbuffer_write_uint32(mtpbuffer_t& buf, u32 value);
bool mtpbuffer_write_int64(mtpbuffer_t& buf, s64 value);
bool mtpbuffer_write_uint64(mtpbuffer_t& buf, u64 value);
bool mtpbuffer_write_bytes(mtpbuffer_t& buf, const buffer_t& bytes);
bool mtpbuffer_write_auint16(mtpbuffer_t& buf, const array_t<u16>& values);
bool mtpbuffer_write_auint32(mtpbuffer_t& buf, const array_t<u32>& values);
// UTF-8 text as UTF-16 units (text that is not well-formed UTF-8: one unit per
// byte); a text of more than 254 units is refused.
bool mtpbuffer_write_str(mtpbuffer_t& buf, const string_t& text);
bool mtpbuffer_write_datetime(mtpbuffer_t& buf, const datetime_t& datetime);
bool mtpbuffer_write_value(mtpbuffer_t& buf, const mtpvalue_t& value);

// Readers: the cursor is an offset into the payload and advances by what was read.
bool mtpbuffer_read_uint8(const mtpbuffer_t& buf, u64& cursor, u8& out);
bool mtpbuffer_read_uint16(const mtpbuffer_t& buf, u64& cursor, u16& out);
bool mtpbuffer_read_uint32(const mtpbuffer_t& buf, u64& cursor, u32& out);
bool mtpbuffer_read_uint64(const mtpbuffer_t& buf, u64& cursor, u64& out);
bool mtpbuffer_read_uint128(const mtpbuffer_t& buf, u64& cursor, u8 (&out)[16]);

// Arrays: a u32 count, then the elements. On a short payload the array keeps the
// elements that were there and the cursor stands after them.
bool mtpbuffer_read_aint8(const mtpbuffer_t& buf, u64& cursor, array_t<s8>& out);
bool mtpbuffer_read_auint8(const mtpbuffer_t& buf, u64& cursor, array_t<u8>& out);
bool mtpbuffer_read_aint16(const mtpbuffer_t& buf, u64& cursor, array_t<s16>& out);
bool mtpbuffer_read_auint16(const mtpbuffer_t& buf, u64& cursor, array_t<u16>& out);
bool mtpbuffer_read_aint32(const mtpbuffer_t& buf, u64& cursor, array_t<s32>& out);
bool mtpbuffer_read_auint32(const mtpbuffer_t& buf, u64& cursor, array_t<u32>& out);
bool mtpbuffer_read_aint64(const mtpbuffer_t& buf, u64& cursor, array_t<s64>& out);
bool mtpbuffer_read_auint64(const mtpbuffer_t& buf, u64& cursor, array_t<u64>& out);
// The same without a count field: exactly `count` elements.
bool mtpbuffer_read_aint8_items(const mtpbuffer_t& buf, u64& cursor, array_t<s8>& out, u64 count);
bool mtpbuffer_read_auint8_items(const mtpbuffer_t& buf, u64& cursor, array_t<u8>& out, u64 count);
bool mtpbuffer_read_aint16_items(const mtpbuffer_t& buf, u64& cursor, array_t<s16>& out, u64 count);
bool mtpbuffer_read_auint16_items(const mtpbuffer_t& buf, u64& cursor, array_t<u16>& out, u64 count);
bool mtpbuffer_read_aint32_items(const mtpbuffer_t& buf, u64& cursor, array_t<s32>& out, u64 count);
bool mtpbuffer_read_auint32_items(const mtpbuffer_t& buf, u64& cursor, array_t<u32>& out, u64 count);
bool mtpbuffer_read_aint64_items(const mtpbuffer_t& buf, u64& cursor, array_t<s64>& out, u64 count);
bool mtpbuffer_read_auint64_items(const mtpbuffer_t& buf, u64& cursor, array_t<u64>& out, u64 count);

// PTP strings keep only the printable ASCII units (0x20-0x7E).
bool mtpbuffer_read_str(const mtpbuffer_t& buf, u64& cursor, string_t& out);
bool mtpbuffer_read_astr(const mtpbuffer_t& buf, u64& cursor, stringarray_t& out);
bool mtpbuffer_read_astr_items(const mtpbuffer_t& buf, u64& cursor, stringarray_t& out, u64 count);
bool mtpbuffer_read_datetime(const mtpbuffer_t& buf, u64& cursor, datetime_t& out);

bool mtpbuffer_read_value(const mtpbuffer_t& buf, u64& cursor, mtpvalue_t& value);
bool mtpbuffer_read_items(const mtpbuffer_t& buf, u64& cursor, mtpvalue_t& value, u64 count);
bool mtpbuffer_read_dataset(const mtpbuffer_t& buf, u64& cursor, mtpdataset_t& dataset);

// Number of units mtpbuffer_write_str sends for a text (without the terminating unit).
u64 mtpstring_num_units(const string_t& text);

}  // namespace zu
