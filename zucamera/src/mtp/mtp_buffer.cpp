/*
 * Builds and parses PTP data phases: a header followed by a little-endian payload in one buffer. A
 * writer reserves space, fills the returned pointer and commits the bytes used, and the commit
 * moves the offset and the header's length together. mtpbuffer_reset must run after init and
 * before the first write, because with has_header set a reservation is refused while the header is
 * missing. Readers leave the buffer unchanged and move a cursor owned by the caller, counted from
 * the start of the payload.
 */
#include "zu/mtp/mtp_buffer.h"

#include <cstring>

#include "zu/core/core_context.h"
#include "zu/core/core_log.h"
#include "zu/core/core_utf8.h"

namespace zu {
namespace {

constexpr u64 HEADER_BYTES = sizeof(mtpheader_t);
// The header's length field is 32 bits wide.
constexpr u64 MAX_DATA_PHASE = UINT32_MAX;

// Shifting out single bytes makes the result independent of the host's byte order and of the
// alignment of p: 0x1234 with width 2 is stored as 34 12.
void put_le(u8* p, u64 value, u32 width) {
  for (u32 i = 0; i < width; ++i) p[i] = u8(value >> (8 * i));
}

u64 get_le(const u8* p, u32 width) {
  u64 value = 0;
  // Runs from the last byte down, so the byte at p[0] ends up lowest: 34 12 gives 0x1234.
  for (u32 i = width; i-- > 0;) value = (value << 8) | p[i];
  return value;
}

bool write_le(mtpbuffer_t& buf, u64 value, u32 width) {
  u8* p = nullptr;
  if (!mtpbuffer_reserve(buf, width, p)) return false;
  put_le(p, value, width);
  mtpbuffer_commit(buf, width);
  return true;
}

// True when `width` bytes are left at the cursor.
bool has_room(const mtpbuffer_t& buf, u64 cursor, u64 width) {
  u64 size = mtpbuffer_payload_size(buf);
  // The cursor is tested first so that the subtraction cannot wrap; adding cursor and width
  // instead could overflow for a huge width.
  return cursor <= size && width <= size - cursor;
}

// On failure neither the cursor nor out is touched, so a caller can try another reading from the
// same place.
bool read_le(const mtpbuffer_t& buf, u64& cursor, u32 width, u64& out) {
  if (!has_room(buf, cursor, width)) return false;
  out = get_le(mtpbuffer_payload(buf) + cursor, width);
  cursor += width;
  return true;
}

template <class T>
bool read_as(const mtpbuffer_t& buf, u64& cursor, T& out) {
  // The size of T sets the number of bytes taken from the wire, so changing the type of an out
  // parameter changes the format being read.
  u64 value = 0;
  if (!read_le(buf, cursor, sizeof(T), value)) return false;
  out = T(value);
  return true;
}

// Reads up to `count` elements. Storage is reserved only for the elements the
// payload can still hold, so a hostile count costs nothing; the read then fails
// where the data ends, with the elements before that in the array.
template <class T>
bool read_elements(const mtpbuffer_t& buf, u64& cursor, array_t<T>& out, u64 count) {
  constexpr u32 width = sizeof(T);
  // A width of 0 checks the cursor alone, which keeps the subtraction below from wrapping.
  if (!has_room(buf, cursor, 0)) return false;
  u64 left = mtpbuffer_payload_size(buf) - cursor;
  // With 10 bytes left, 4-byte elements and a count of 5, n is 2: two elements are stored, the
  // cursor moves by 8 and the result is false.
  u64 n = count < left / width ? count : left / width;
  // The reservation comes before the clear, so when it fails the function returns without having
  // emptied the array.
  if (n > 0 && !array_reserve(out, n)) return false;
  array_clear(out);
  if (n > 0) {
    T* p = nullptr;
    if (!array_lock(out, n, p)) return false;
    const u8* src = mtpbuffer_payload(buf) + cursor;
    for (u64 i = 0; i < n; ++i) p[i] = T(get_le(src + i * width, width));
    array_set_size(out, n);
    // The elements were put straight into the storage in wire order, so a sorted mark from earlier
    // contents no longer holds.
    out.is_sorted = false;
    cursor += n * width;
  }
  return n == count;
}

template <class T>
bool read_array(const mtpbuffer_t& buf, u64& cursor, array_t<T>& out) {
  u32 count = 0;
  if (!read_as(buf, cursor, count)) return false;
  // The cursor is already past the 4-byte count here and stays there if the elements fall short.
  return read_elements(buf, cursor, out, count);
}

template <class T>
bool write_array(mtpbuffer_t& buf, const array_t<T>& values) {
  constexpr u32 width = sizeof(T);
  u64 count = array_size(values);
  // Dividing the limit avoids an overflow in count * width. The 4 bytes taken off are the count
  // field: for 4-byte elements at most 1073741822 fit.
  if (count > UINT32_MAX || count > (MAX_DATA_PHASE - 4) / width) {
    log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "PTP array too large to write: %llu elements",
               (unsigned long long)count);
    return false;
  }
  u64 n = 4 + count * width;
  u8* p = nullptr;
  // Count and elements share one reservation, so a refused array leaves no lone count in the
  // payload.
  if (!mtpbuffer_reserve(buf, n, p)) return false;
  put_le(p, count, 4);
  const T* e = array_data(values);
  for (u64 i = 0; i < count; ++i) put_le(p + 4 + i * width, u64(e[i]), width);
  mtpbuffer_commit(buf, n);
  return true;
}

// Encodes text as UTF-16 units into `out` (when given); returns the unit count.
// Well-formed UTF-8 is decoded, a code point beyond the 16-bit plane taking a
// surrogate pair. Any other text (a name in a legacy single-byte encoding) goes one
// unit per byte, as the wire allows: cut at its first bad byte, it would reach the
// camera shortened with the write reported as done.
u64 encode_utf16(const string_t& text, u16* out) {
  const char* bytes = string_cstr(text);
  u64 length = string_length(text);
  if (!utf8_is_valid(bytes, length)) {
    if (out)
      for (u64 i = 0; i < length; ++i) out[i] = u8(bytes[i]);
    // The count must equal what the filling pass writes, because mtpbuffer_write_str sizes its
    // reservation from a first pass without out. The u8 cast above keeps a byte such as 0xE9 at
    // 0x00E9 where char is signed.
    return length;
  }
  u64 n = 0;
  utf8iter_t it;
  utf8iter_init(it);
  it.data = bytes;
  while (utf8iter_next(it)) {
    u32 c = it.codepoint;
    if (c < 0x10000) {
      if (out) out[n] = u16(c);
      n += 1;
    } else {
      // U+1F600 becomes 0xF600 here; its upper ten bits, 0x3D, give 0xD83D and its lower ten,
      // 0x200, give 0xDE00.
      c -= 0x10000;
      if (out) {
        out[n] = u16(0xD800 + (c >> 10));
        out[n + 1] = u16(0xDC00 + (c & 0x3FF));
      }
      n += 2;
    }
  }
  return n;
}

// The upper bound leaves out 0x7F, the delete character.
bool is_printable(u16 unit) { return unit >= 0x20 && unit <= 0x7E; }

}  // namespace

// Leaves the buffer with no bytes and no header yet, while has_header is already set; only
// mtpbuffer_reset makes it ready for writing.
void mtpbuffer_init(mtpbuffer_t& buf) {
  buffer_init(buf.buffer);
  buffer_set_tag(buf.buffer, tag_make("mtp"));
  buffer_set_flags(buf.buffer, BUFFERFLAG_AutoResize);
  buf.ptr = nullptr;
  buf.has_header = true;
  buf.offset = 0;
  buf.granularity = 512;
}

// Starts a new message in the same storage. It must not be called between a reserve and its
// commit, since the open pointer would be lost.
void mtpbuffer_reset(mtpbuffer_t& buf) {
  zu_ASSERT_TEXT(buf.ptr == nullptr, "obj.ptr == nullptr");
  buf.ptr = nullptr;
  buf.has_header = true;
  void* mem = nullptr;
  if (!buffer_lock(buf.buffer, HEADER_BYTES, mem)) {
    // With the bytes cleared, mtpbuffer_header returns null and later reservations are refused,
    // which is how a failed reset shows up in the writers.
    buffer_clear(buf.buffer);
    buf.offset = 0;
    return;
  }
  // The length counts the header itself, so it starts out equal to the offset; mtpbuffer_commit
  // asserts that the two stay equal.
  const mtpheader_t header{u32(HEADER_BYTES), 0, 0, 0};
  std::memcpy(mem, &header, HEADER_BYTES);
  buffer_set_num_bytes(buf.buffer, HEADER_BYTES);
  buf.offset = HEADER_BYTES;
}

void mtpbuffer_free(mtpbuffer_t& buf) {
  zu_ASSERT_TEXT(buf.ptr == nullptr, "obj.ptr == nullptr");
  buffer_free(buf.buffer);
  buf.ptr = nullptr;
  buf.offset = 0;
}

// The pointer leads into the buffer's own storage, which a later reservation may move, so fetch it
// again instead of keeping it.
mtpheader_t* mtpbuffer_header(mtpbuffer_t& buf) {
  if (buffer_num_bytes(buf.buffer) < HEADER_BYTES) return nullptr;
  return static_cast<mtpheader_t*>(const_cast<void*>(buf.buffer.data));
}

// Returns null in the same case in which mtpbuffer_payload_size returns 0, so has_room turns down
// a read of one or more bytes before the pointer is used.
const u8* mtpbuffer_payload(const mtpbuffer_t& buf) {
  if (buffer_num_bytes(buf.buffer) < HEADER_BYTES) return nullptr;
  return buffer_bytes(buf.buffer) + HEADER_BYTES;
}

u64 mtpbuffer_payload_size(const mtpbuffer_t& buf) {
  u64 n = buffer_num_bytes(buf.buffer);
  return n < HEADER_BYTES ? 0 : n - HEADER_BYTES;
}

// Opens a reservation of n bytes at the offset, which itself stays put until mtpbuffer_commit.
// Only one can be open: a non-null ptr marks it, and a second call is refused until the commit.
bool mtpbuffer_reserve(mtpbuffer_t& buf, u64 n, u8*& out) {
  out = nullptr;
  if (!zu_ASSERT_TEXT(buf.ptr == nullptr, "obj.ptr == nullptr")) return false;
  if (buf.has_header && !zu_ASSERT_TEXT(mtpbuffer_header(buf) != nullptr, "header != nullptr")) return false;
  // Testing n alone first keeps the sum from wrapping when n is close to the 64-bit limit.
  if (n > MAX_DATA_PHASE || buf.offset + n > MAX_DATA_PHASE) {
    log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "PTP data phase too large: %llu bytes",
               (unsigned long long)(buf.offset + n));
    return false;
  }
  u64 granularity = buf.granularity ? buf.granularity : 1;
  // Rounding up spares a resize for each small write: 2 bytes at offset 100 with granularity 512
  // lock 612 bytes, and the next short writes fit in them.
  u64 total = buf.offset + zu_ROUND_UP(n, granularity);
  void* mem = nullptr;
  // Without a header, a request for 0 bytes at offset 0 gives a total of 0; locking one granule
  // instead avoids a lock of no bytes.
  if (!buffer_lock(buf.buffer, total ? total : granularity, mem)) return false;
  buf.ptr = static_cast<u8*>(mem);
  out = buf.ptr + buf.offset;
  return true;
}

// Closes the reservation and accepts the first n bytes of it; n may be smaller than the size
// reserved.
void mtpbuffer_commit(mtpbuffer_t& buf, u64 n) {
  if (!zu_ASSERT_TEXT(buf.ptr != nullptr, "obj.ptr != nullptr")) return;
  // Cleared before the size check, so a refused commit still closes the reservation and the next
  // write can go ahead.
  buf.ptr = nullptr;
  if (!zu_ASSERT_TEXT(n <= buf.buffer.max_bytes - buf.offset, "obj.offset + num_bytes <= reserved")) return;
  buf.offset += n;
  if (buf.has_header) {
    mtpheader_t* header = mtpbuffer_header(buf);
    if (header) {
      header->num_bytes += u32(n);
      zu_ASSERT_TEXT(header->num_bytes == buf.offset, "header->num_bytes == obj.offset");
    }
  }
  // Cuts the size back to the committed bytes, so the slack from rounding does not count as
  // payload.
  buffer_set_num_bytes(buf.buffer, buf.offset);
}

// Writers ----------------------------------------------------------------------

bool mtpbuffer_write_uint8(mtpbuffer_t& buf, u8 value) { return write_le(buf, value, 1); }
// The signed writers send two's complement: -2 becomes 0xFFFE and goes out as FE FF.
bool mtpbuffer_write_int16(mtpbuffer_t& buf, s16 value) { return write_le(buf, u16(value), 2); }
bool mtpbuffer_write_uint16(mtpbuffer_t& buf, u16 value) { return write_le(buf, value, 2); }
bool mtpbuffer_write_int32(mtpbuffer_t& buf, s32 value) { return write_le(buf, u32(value), 4); }
bool mtpbuffer_write_uint32(mtpbuffer_t& buf, u32 value) { return write_le(buf, value, 4); }
bool mtpbuffer_write_int64(mtpbuffer_t& buf, s64 value) { return write_le(buf, u64(value), 8); }
bool mtpbuffer_write_uint64(mtpbuffer_t& buf, u64 value) { return write_le(buf, value, 8); }

// The bytes go out without a count in front, unlike the arrays below, so the reader must know the
// length from elsewhere. Empty input succeeds without touching the buffer.
bool mtpbuffer_write_bytes(mtpbuffer_t& buf, const buffer_t& bytes) {
  u64 n = buffer_num_bytes(bytes);
  if (n == 0) return true;
  u8* p = nullptr;
  if (!mtpbuffer_reserve(buf, n, p)) return false;
  std::memcpy(p, buffer_bytes(bytes), n);
  mtpbuffer_commit(buf, n);
  return true;
}

bool mtpbuffer_write_auint16(mtpbuffer_t& buf, const array_t<u16>& values) { return write_array(buf, values); }
bool mtpbuffer_write_auint32(mtpbuffer_t& buf, const array_t<u32>& values) { return write_array(buf, values); }

// Runs the encoder without an output, so the count cannot drift from what mtpbuffer_write_str
// writes. The terminating unit is not included.
u64 mtpstring_num_units(const string_t& text) { return encode_utf16(text, nullptr); }

// Writes a count byte, the units and a terminating zero unit, which the count includes. "ab" takes
// 7 bytes: 03 61 00 62 00 00 00.
bool mtpbuffer_write_str(mtpbuffer_t& buf, const string_t& text) {
  u64 units = mtpstring_num_units(text);
  if (units + 1 > MTP_MAX_STRING_UNITS) {
    // The count is one byte: a longer text would be sent with a wrapped count.
    log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "PTP string too long to write: %llu characters (at most %llu): %s",
               (unsigned long long)units, (unsigned long long)(MTP_MAX_STRING_UNITS - 1), string_cstr(text));
    return false;
  }
  // The check above guarantees room for the units and the terminator, so the encoder needs no
  // limit of its own.
  u16 wide[MTP_MAX_STRING_UNITS];
  encode_utf16(text, wide);
  wide[units] = 0;
  u64 n = 1 + 2 * (units + 1);
  u8* p = nullptr;
  if (!mtpbuffer_reserve(buf, n, p)) return false;
  p[0] = u8(units + 1);
  for (u64 i = 0; i <= units; ++i) put_le(p + 1 + 2 * i, wide[i], 2);
  mtpbuffer_commit(buf, n);
  return true;
}

// Readers ----------------------------------------------------------------------

bool mtpbuffer_read_uint8(const mtpbuffer_t& buf, u64& cursor, u8& out) { return read_as(buf, cursor, out); }
bool mtpbuffer_read_uint16(const mtpbuffer_t& buf, u64& cursor, u16& out) { return read_as(buf, cursor, out); }
bool mtpbuffer_read_uint32(const mtpbuffer_t& buf, u64& cursor, u32& out) { return read_as(buf, cursor, out); }
bool mtpbuffer_read_uint64(const mtpbuffer_t& buf, u64& cursor, u64& out) { return read_as(buf, cursor, out); }

// The 16 bytes are copied in wire order and not turned into a number, so out is the same on every
// host.
bool mtpbuffer_read_uint128(const mtpbuffer_t& buf, u64& cursor, u8 (&out)[16]) {
  if (!has_room(buf, cursor, 16)) return false;
  std::memcpy(out, mtpbuffer_payload(buf) + cursor, 16);
  cursor += 16;
  return true;
}

// The readers from here on take a 32-bit count from the payload and then that many elements; a
// short payload leaves the elements that did fit in out.
bool mtpbuffer_read_aint8(const mtpbuffer_t& buf, u64& cursor, array_t<s8>& out) {
  return read_array(buf, cursor, out);
}
bool mtpbuffer_read_auint8(const mtpbuffer_t& buf, u64& cursor, array_t<u8>& out) {
  return read_array(buf, cursor, out);
}
bool mtpbuffer_read_aint16(const mtpbuffer_t& buf, u64& cursor, array_t<s16>& out) {
  return read_array(buf, cursor, out);
}
bool mtpbuffer_read_auint16(const mtpbuffer_t& buf, u64& cursor, array_t<u16>& out) {
  return read_array(buf, cursor, out);
}
bool mtpbuffer_read_aint32(const mtpbuffer_t& buf, u64& cursor, array_t<s32>& out) {
  return read_array(buf, cursor, out);
}
bool mtpbuffer_read_auint32(const mtpbuffer_t& buf, u64& cursor, array_t<u32>& out) {
  return read_array(buf, cursor, out);
}
bool mtpbuffer_read_aint64(const mtpbuffer_t& buf, u64& cursor, array_t<s64>& out) {
  return read_array(buf, cursor, out);
}
bool mtpbuffer_read_auint64(const mtpbuffer_t& buf, u64& cursor, array_t<u64>& out) {
  return read_array(buf, cursor, out);
}

// The _items readers take the count from the caller and expect none in the payload.
bool mtpbuffer_read_aint8_items(const mtpbuffer_t& buf, u64& cursor, array_t<s8>& out, u64 count) {
  return read_elements(buf, cursor, out, count);
}
bool mtpbuffer_read_auint8_items(const mtpbuffer_t& buf, u64& cursor, array_t<u8>& out, u64 count) {
  return read_elements(buf, cursor, out, count);
}
bool mtpbuffer_read_aint16_items(const mtpbuffer_t& buf, u64& cursor, array_t<s16>& out, u64 count) {
  return read_elements(buf, cursor, out, count);
}
bool mtpbuffer_read_auint16_items(const mtpbuffer_t& buf, u64& cursor, array_t<u16>& out, u64 count) {
  return read_elements(buf, cursor, out, count);
}
bool mtpbuffer_read_aint32_items(const mtpbuffer_t& buf, u64& cursor, array_t<s32>& out, u64 count) {
  return read_elements(buf, cursor, out, count);
}
bool mtpbuffer_read_auint32_items(const mtpbuffer_t& buf, u64& cursor, array_t<u32>& out, u64 count) {
  return read_elements(buf, cursor, out, count);
}
bool mtpbuffer_read_aint64_items(const mtpbuffer_t& buf, u64& cursor, array_t<s64>& out, u64 count) {
  return read_elements(buf, cursor, out, count);
}
bool mtpbuffer_read_auint64_items(const mtpbuffer_t& buf, u64& cursor, array_t<u64>& out, u64 count) {
  return read_elements(buf, cursor, out, count);
}

bool mtpbuffer_read_str(const mtpbuffer_t& buf, u64& cursor, string_t& out) {
  u8 count = 0;
  if (!mtpbuffer_read_uint8(buf, cursor, count)) return false;
  u64 n = count;
  // On failure the cursor has already passed the count byte, while out is unchanged.
  if (!has_room(buf, cursor, 2 * n)) return false;
  // Only printable ASCII survives: the terminating unit, control characters and
  // every unit beyond ASCII are dropped.
  char text[MTP_MAX_STRING_UNITS];
  u64 length = 0;
  const u8* units = mtpbuffer_payload(buf) + cursor;
  for (u64 i = 0; i < n; ++i) {
    u16 unit = u16(get_le(units + 2 * i, 2));
    if (is_printable(unit)) text[length++] = char(unit);
  }
  // text has no terminator, so its length is passed along.
  string_set_n(out, text, length);
  // Skips the dropped units too, so the next field is found. A count of 3 with the units 0x41,
  // 0xE9 and 0 yields "A" and moves the cursor by 7 in all.
  cursor += 2 * n;
  return true;
}

bool mtpbuffer_read_astr_items(const mtpbuffer_t& buf, u64& cursor, stringarray_t& out, u64 count) {
  // Checked even for a count of 0, so that a cursor beyond the payload fails before out is
  // cleared.
  if (!has_room(buf, cursor, 0)) return false;
  stringarray_clear(out);
  string_t* text = string_push_temp();
  if (!text) return false;
  bool ok = true;
  // Nothing is reserved from the count, so a huge one just ends the loop where the payload does,
  // with the strings before that kept in out.
  for (u64 i = 0; i < count && ok; ++i) {
    ok = mtpbuffer_read_str(buf, cursor, *text) && stringarray_append(out, *text);
  }
  // Balances string_push_temp, which is why the loop ends through ok and not with a return.
  string_pop_temp();
  return ok;
}

bool mtpbuffer_read_astr(const mtpbuffer_t& buf, u64& cursor, stringarray_t& out) {
  u32 count = 0;
  if (!read_as(buf, cursor, count)) return false;
  return mtpbuffer_read_astr_items(buf, cursor, out, count);
}

}  // namespace zu
