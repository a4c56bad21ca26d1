/*
 * Decodes the PTP object description a camera sends for a stored file and answers questions about
 * its format code. An info is initialised once, filled by mtpobjectinfo_parse from a buffer and
 * cursor, and may get its persistent id from a separate reply through mtpobjectinfo_parse_puoid.
 * The protocol stored by the parse matters later, because vendor format codes mean different
 * things for different makers. The format functions hold no state and work from protocol and code
 * alone, so they can be used without an info.
 */
#include "zu/mtp/mtp_objectinfo.h"

#include "zu/core/core_log.h"

namespace zu {
namespace {

// Stands for "no format known yet" in both the object and the thumbnail format, so a format that
// was not read cannot pass for a real one.
constexpr u16 FORMAT_UNDEFINED = 0x3000;

// Returns false so that each read in the parse can log and leave in one statement. The logged name
// is the first field that could not be read.
bool objectinfo_fail(const char* field) {
  log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "failed to extract PTP objectinfo: %s", field);
  return false;
}

}  // namespace

// Meant for an info that owns nothing yet: the strings go through string_init, not string_free.
// Use mtpobjectinfo_free to drop the contents of one already in use.
void mtpobjectinfo_init(mtpobjectinfo_t& info) {
  info.protocol = 0;
  info.handle = 0;
  info.storage_id = 0;
  info.format = FORMAT_UNDEFINED;
  info.protection = 0;
  info.num_bytes = 0;
  info.thumb_format = FORMAT_UNDEFINED;
  info.thumb_num_bytes = 0;
  info.thumb_width = 0;
  info.thumb_height = 0;
  info.width = 0;
  info.height = 0;
  info.depth = 0;
  info.parent_object = 0;
  info.association_type = 0;
  info.association_desc = 0;
  info.seq_num = 0;
  string_init(info.filename);
  datetime_init(info.date_created);
  string_init(info.persistent_id);
}

// Releases the strings and clears the date. The numeric fields keep their old values, so a freed
// info still shows its former handle and format.
void mtpobjectinfo_free(mtpobjectinfo_t& info) {
  string_free(info.filename);
  datetime_clear(info.date_created);
  string_free(info.persistent_id);
}

// Copies the plain fields by struct assignment and the two strings by content, so that dst goes on
// using its own string objects.
void mtpobjectinfo_copy(mtpobjectinfo_t& dst, const mtpobjectinfo_t& src) {
  if (&dst == &src) return;
  // Set aside because the assignment below overwrites every member, these two included. They are
  // put back afterwards, and string_set then fills them from src.
  string_t filename = dst.filename;
  string_t persistent_id = dst.persistent_id;
  dst = src;
  dst.filename = filename;
  dst.persistent_id = persistent_id;
  string_set(dst.filename, src.filename);
  string_set(dst.persistent_id, src.persistent_id);
}

// Reads the fields in wire order and stops at the first failure. After a failure info is a mix:
// fields before the failed one are new, later ones keep what they held. The persistent id is not
// part of this data and is left untouched.
bool mtpobjectinfo_parse(mtpobjectinfo_t& info, u32 protocol, u32 handle, const mtpbuffer_t& buf, u64& cursor) {
  info.handle = handle;
  info.protocol = protocol;
  // Reset before the first read, so a buffer that ends early does not leave the format of a
  // previous object next to the new handle.
  info.format = FORMAT_UNDEFINED;
  info.storage_id = 0;
  // The reads from here to seq_num cover 52 bytes: eleven 32-bit and four 16-bit fields. Nothing
  // in the data names a field, so swapping two reads of different width would shift everything
  // between them.
  if (!mtpbuffer_read_uint32(buf, cursor, info.storage_id)) return objectinfo_fail("storage_id");
  if (!mtpbuffer_read_uint16(buf, cursor, info.format)) return objectinfo_fail("format");
  if (!mtpbuffer_read_uint16(buf, cursor, info.protection)) return objectinfo_fail("protection");
  if (!mtpbuffer_read_uint32(buf, cursor, info.num_bytes)) return objectinfo_fail("num_bytes");
  if (!mtpbuffer_read_uint16(buf, cursor, info.thumb_format)) return objectinfo_fail("thumb_format");
  if (!mtpbuffer_read_uint32(buf, cursor, info.thumb_num_bytes)) return objectinfo_fail("thumb_num_bytes");
  if (!mtpbuffer_read_uint32(buf, cursor, info.thumb_width)) return objectinfo_fail("thumb_width");
  if (!mtpbuffer_read_uint32(buf, cursor, info.thumb_height)) return objectinfo_fail("thumb_height");
  if (!mtpbuffer_read_uint32(buf, cursor, info.width)) return objectinfo_fail("width");
  if (!mtpbuffer_read_uint32(buf, cursor, info.height)) return objectinfo_fail("height");
  if (!mtpbuffer_read_uint32(buf, cursor, info.depth)) return objectinfo_fail("depth");
  if (!mtpbuffer_read_uint32(buf, cursor, info.parent_object)) return objectinfo_fail("parent_object");
  if (!mtpbuffer_read_uint16(buf, cursor, info.association_type)) return objectinfo_fail("association_type");
  if (!mtpbuffer_read_uint32(buf, cursor, info.association_desc)) return objectinfo_fail("association_desc");
  if (!mtpbuffer_read_uint32(buf, cursor, info.seq_num)) return objectinfo_fail("seq_num");
  // The filename has variable length, so the place of the date is known only once this read has
  // moved the cursor past it.
  if (!mtpbuffer_read_str(buf, cursor, info.filename)) return objectinfo_fail("filename");
  // The capture date is optional: a missing or unreadable one stays empty.
  datetime_clear(info.date_created);
  // The result is dropped on purpose: the parse still reports success when the date cannot be
  // read.
  mtpbuffer_read_datetime(buf, cursor, info.date_created);
  return true;
}

// Fills only the persistent id, as 32 lowercase hex digits. If the 16 bytes cannot be read, the id
// from before stays.
bool mtpobjectinfo_parse_puoid(mtpobjectinfo_t& info, const mtpbuffer_t& buf, u64& cursor) {
  u8 bytes[16];
  if (!mtpbuffer_read_uint128(buf, cursor, bytes)) {
    log_cstr(LOGLEVEL_Error, LOGCATEGORY_Camera, "failed to extract PUOID for objectinfo");
    return false;
  }
  // Most significant byte first: the last byte on the wire leads.
  char text[33];
  static const char hex[] = "0123456789abcdef";
  // Each byte gives two digits, high half first. With bytes[15] = 0x1f the text starts with "1f",
  // while bytes[0] ends up at positions 30 and 31.
  for (int i = 0; i < 16; ++i) {
    text[2 * i] = hex[bytes[15 - i] >> 4];
    text[2 * i + 1] = hex[bytes[15 - i] & 15];
  }
  // The length is passed explicitly because no terminator is written to text.
  string_set_n(info.persistent_id, text, 32);
  return true;
}

// Appends to text without clearing it, and each line begins with its own newline, so dumps can be
// chained. Thumbnail, depth, parent, association and sequence fields are not printed.
void mtpobjectinfo_dump(const mtpobjectinfo_t& info, string_t& text, u32 indent) {
  // The * width in the formats below takes an int; padding an empty string to that width produces
  // the indent.
  int in = int(indent);
  string_appendf(text, "\n%*sHandle:        %u", in, "", info.handle);
  string_appendf(text, "\n%*sStorage ID:    %u", in, "", info.storage_id);
  string_appendf(text, "\n%*sFormat:        %s", in, "", string_cstr(mtpobjectformat_name(info.protocol, info.format)));
  string_appendf(text, "\n%*sProtection:    %x", in, "", u32(info.protection));
  string_appendf(text, "\n%*sNum bytes:     %u", in, "", info.num_bytes);
  string_appendf(text, "\n%*sWidth:         %u", in, "", info.width);
  string_appendf(text, "\n%*sHeight:        %u", in, "", info.height);
  string_appendf(text, "\n%*sFilename:      %s", in, "", string_cstr(info.filename));
  string_appendf(text, "\n%*sDate created:  ", in, "");
  datetime_format(info.date_created, text);
  string_appendf(text, "\n%*sPersistent ID: %s", in, "", string_cstr(info.persistent_id));
}

bool mtpobjectinfo_is_video(const mtpobjectinfo_t& info) {
  return mtpobjectformat_is_video(info.protocol, info.format);
}

// The two ranges count as video under every protocol. 0xB104 and 0xB105 do so only for Canon: with
// another protocol the same codes give false.
bool mtpobjectformat_is_video(u32 protocol, u32 format) {
  if ((format >= 0x300A && format <= 0x300D) || (format >= 0xB980 && format <= 0xB984)) return true;
  return protocol == MTPPROTOCOL_Canon && (format == 0xB104 || format == 0xB105);
}

// Returns a reference, which is why the texts are static: they must outlive the call. Codes shared
// by all protocols are tried first, then the Canon ones. For example, 0xB103 gives "CR2" for
// Canon, but the name from mtpobjectformat_name for any other protocol.
const string_t& mtpobjectformat_extension(u32 protocol, u32 format) {
  static constexpr string_t jpg = ZU_STR("JPG"), jp2 = ZU_STR("JP2"), jpx = ZU_STR("JPX"), tiff = ZU_STR("TIFF");
  static constexpr string_t crw = ZU_STR("CRW"), cr2 = ZU_STR("CR2"), cr3 = ZU_STR("CR3");
  static constexpr string_t mov = ZU_STR("MOV"), mov2 = ZU_STR("MOV2");
  switch (format) {
    case 0x3801: return jpg;
    case 0x380F: return jp2;
    case 0x3810: return jpx;
    case 0x3802:
    case 0x380E: return tiff;
    default: break;
  }
  if (protocol == MTPPROTOCOL_Canon) {
    switch (format) {
      case 0xB101: return crw;
      case 0xB103: return cr2;
      case 0xB108: return cr3;
      case 0xB104: return mov;
      case 0xB105: return mov2;
      default: break;
    }
  }
  // JFIF, PNG, TIFF, the Sony raw formats and everything else: the format's name.
  return mtpobjectformat_name(protocol, format);
}

// Maps a format to the decoder family for still images. Formats not listed, such as the Canon
// movie code 0xB104, give CODEC_Unknown.
codec_t mtpobjectformat_codec(u32 protocol, u32 format) {
  switch (format) {
    case 0x3801:
    case 0x3808:
    case 0x380F: return CODEC_JPEG;
    case 0x380B: return CODEC_PNG;
    case 0x3802:
    case 0x380D:
    case 0x380E: return CODEC_TIFF;
    default: break;
  }
  // The protocol has to be checked with the code: 0xB101 is a raw format for both Canon and Sony,
  // while 0xB103 counts as raw only for Canon and 0xB301 only for Sony.
  if (protocol == MTPPROTOCOL_Canon && (format == 0xB101 || format == 0xB103 || format == 0xB108)) return CODEC_Raw;
  if (protocol == MTPPROTOCOL_SonyAlpha && (format == 0xB101 || format == 0xB301)) return CODEC_Raw;
  return CODEC_Unknown;
}

}  // namespace zu
