#pragma once
// mtpobjectinfo_t: the ObjectInfo dataset of one object on a camera, its persistent
// unique id, and what an object format means for the file that is saved.
#include "zu/core/core_datetime.h"
#include "zu/image/image_ag.h"
#include "zu/mtp/mtp_buffer.h"
#include "zu/mtp/mtp_names.h"

namespace zu {

struct mtpobjectinfo_t {
  u32 protocol;  // names the format
  u32 handle;
  u32 storage_id;
  u16 format;
  u16 protection;
  u32 num_bytes;
  u16 thumb_format;
  u32 thumb_num_bytes;
  u32 thumb_width;
  u32 thumb_height;
  u32 width;
  u32 height;
  u32 depth;
  u32 parent_object;
  u16 association_type;
  u32 association_desc;
  u32 seq_num;
  string_t filename;
  datetime_t date_created;  // empty when the camera sent none
  string_t persistent_id;   // 32 lower-case hex digits, or empty
};

void mtpobjectinfo_init(mtpobjectinfo_t& info);
void mtpobjectinfo_free(mtpobjectinfo_t& info);
void mtpobjectinfo_copy(mtpobjectinfo_t& dst, const mtpobjectinfo_t& src);
bool mtpobjectinfo_parse(mtpobjectinfo_t& info, u32 protocol, u32 handle, const mtpbuffer_t& buf, u64& cursor);
// The 16 bytes of object property 0xDC41 (a little-endian 128-bit number).
bool mtpobjectinfo_parse_puoid(mtpobjectinfo_t& info, const mtpbuffer_t& buf, u64& cursor);
void mtpobjectinfo_dump(const mtpobjectinfo_t& info, string_t& text, u32 indent);
bool mtpobjectinfo_is_video(const mtpobjectinfo_t& info);

bool mtpobjectformat_is_video(u32 protocol, u32 format);
// The file extension (without dot) of an object format.
const string_t& mtpobjectformat_extension(u32 protocol, u32 format);
// The codec that decodes objects of that format (CODEC_Unknown for movies and
// anything not an image).
codec_t mtpobjectformat_codec(u32 protocol, u32 format);

}  // namespace zu
