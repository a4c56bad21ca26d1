#pragma once
// Frames of a stream (a camera's live view) decoded on worker threads, each at the
// smallest DCT scale that still covers the box it is drawn in. A consumer owns a
// slot; it hands the slot each frame it wants shown and takes the decoded picture
// back when it is ready. Only the newest frame of a slot is decoded: a frame handed
// in while the slot's previous one decodes waits in its place and replaces any
// frame still waiting there. Slots are used from one thread (the consumer's); the
// decoder's threads only fill them.
#include "zu/core/core_buffer.h"
#include "zu/core/core_version.h"
#include "zu/image/image_codec.h"

namespace zu {

struct framedecoderimpl_t;
struct frameslot_t;

struct framedecoder_t {
  framedecoderimpl_t* impl;
};

// Called on a decoder thread each time a slot has a new picture to take: the
// consumer's "new frame ready" point (a window asks for a redraw here).
using framedecoder_ready_fn = void (*)(void* userctx);

void framedecoder_init(framedecoder_t& d);
// Starts `num_threads` threads (at least one); false when it cannot.
bool framedecoder_start(framedecoder_t& d, u32 num_threads);
// Joins the threads; frames still waiting are dropped. Slots stay valid and may
// still be taken from and freed.
void framedecoder_stop(framedecoder_t& d);
void framedecoder_free(framedecoder_t& d);
bool framedecoder_is_running(const framedecoder_t& d);
u32 framedecoder_num_threads(const framedecoder_t& d);
void framedecoder_set_ready(framedecoder_t& d, framedecoder_ready_fn fn, void* userctx);

// A new empty slot, or null when memory runs out.
frameslot_t* framedecoder_slot_alloc(framedecoder_t& d);
// Drops the slot's waiting frame, waits for its running decode and frees it.
void framedecoder_slot_free(framedecoder_t& d, frameslot_t* slot);

// Hands in a frame to be drawn fitted into box_width x box_height (0 x 0: full
// size). A frame of the version the slot has already been given is ignored unless
// its box is now larger, so it may be handed in every time it is drawn. False when the decoder is not
// running or the frame was not taken.
bool framedecoder_submit(framedecoder_t& d, frameslot_t* slot, const buffer_t& bytes, const version_t& version,
                         u32 box_width, u32 box_height);
// The newest decoded picture when it is newer than the one taken last: `out`
// shares it and `version` names its frame. A frame that failed to decode is
// skipped (logged once).
bool framedecoder_take(framedecoder_t& d, frameslot_t* slot, image_t& out, version_t& version);
// Waits until no frame waits or decodes (tests and benchmarks).
void framedecoder_wait_idle(framedecoder_t& d);

}  // namespace zu
