#pragma once
// What a Nikon session remembers between calls: the per-model live-view layout, the
// recording media the camera last reported and the state of its asynchronous
// operations. A member of every PTP device; only the Nikon hooks touch it.
#include "zu/core/core_types.h"

namespace zu {

constexpr u32 MTPNIKON_LIVEVIEW_HEADER_SIZE = 42;
// The header's first twelve fields are 16-bit geometry values.
constexpr u32 MTPNIKON_LIVEVIEW_HEADER_FIELDS = 12;

struct mtpnikonstate_t {
  s32 liveview_offset;         // of the JPEG frame in GetLiveViewImage data; -1 unknown
  s32 liveview_header_offset;  // of the live-view header; -1 none
  bool video_started_liveview;
  bool in_appmode;          // an ApplicationMode write is in progress
  bool storage_overridden;  // RecordingMedia was changed for live view or video
  s32 wanted_storage;       // user's Storage index the camera has no value for; -1 none
  s32 recording_media;      // 0 card, 1 SDRAM, 2 both; 3 until read
  u32 device_state;         // last DeviceReady response
  u32 sdram_handle;         // fixed handle of photos in camera memory; 0 = the event's
  s32 saved_afarea;         // AfAtLiveView before live view; -1 none
  s32 liveview_size;
  s32 liveview_zoom;
  u8 liveview_header[MTPNIKON_LIVEVIEW_HEADER_SIZE];  // fields in host order
};

void mtpnikonstate_init(mtpnikonstate_t& state);

}  // namespace zu
