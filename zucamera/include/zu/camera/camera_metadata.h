#pragma once
// What the operator sets per camera (name, group, orientation, trigger index),
// kept in one shared record per camera key so that the grid camera and the PTP
// device of the same camera see one value across threads. Every change carries the
// time it was made, and a value from elsewhere never replaces a newer one.
#include "zu/camera/camera_ag.h"
#include "zu/core/core_msg.h"
#include "zu/core/core_record.h"
#include "zu/image/image_ag.h"

namespace zu {

struct camerametadata_t {
  s64 timestamp;  // microseconds since 1970 of the last change; 0: never edited
  string_t name;
  string_t group;
  orientation_t orientation;
  s32 trigger_index;
};

void camerametadata_init(camerametadata_t& m);
void camerametadata_free(camerametadata_t& m);
void camerametadata_copy(camerametadata_t& dst, const camerametadata_t& src);
bool camerametadata_differs(const camerametadata_t& a, const camerametadata_t& b);

// A holder of one camera's shared metadata and its own copy of the value; only
// the holder's own calls touch the copy.
struct camerametadatarecord_t {
  record_t record;
  camerametadata_t cache;
};

void camerametadatarecord_init(camerametadatarecord_t& h);
bool camerametadatarecord_open(camerametadatarecord_t& h, const string_t& camera_key);
// Opens and gives a never-edited value the default name; an edited one keeps its name.
bool camerametadatarecord_open_default(camerametadatarecord_t& h, const string_t& camera_key,
                                       const string_t& default_name);
void camerametadatarecord_close(camerametadatarecord_t& h);
inline bool camerametadatarecord_is_open(const camerametadatarecord_t& h) { return record_is_valid(h.record); }
// The current value (the holder's copy, refreshed when the shared value changed).
const camerametadata_t& camerametadatarecord_get(camerametadatarecord_t& h);
// Operator edits: the member and a new timestamp; true when stored.
bool camerametadatarecord_set_name(camerametadatarecord_t& h, const string_t& name);
bool camerametadatarecord_set_group(camerametadatarecord_t& h, const string_t& group);
bool camerametadatarecord_set_orientation(camerametadatarecord_t& h, orientation_t orientation);
bool camerametadatarecord_set_trigger_index(camerametadatarecord_t& h, s32 trigger_index);
// A value from another node or the camera database: stored when not older than
// the stored one and different from it; true when stored.
bool camerametadatarecord_merge(camerametadatarecord_t& h, const camerametadata_t& value);
// The five metadata fields of the current value.
bool camerametadatarecord_write(camerametadatarecord_t& h, msgwriter_t& w);
// Merges the five fields when all are present; true when stored.
bool camerametadatarecord_read(camerametadatarecord_t& h, const msgdata_t* fields);

}  // namespace zu
