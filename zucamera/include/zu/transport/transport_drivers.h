#pragma once
// The driver set: one driver per transport kind lists the devices of its kind
// and reports arrivals and removals as poll bits. Drivers run on the camera
// thread only.
#include "zu/core/inline/core_array.h"
#include "zu/transport/transport_id.h"

namespace zu {

struct trdriverops_t {
  void* (*create)();            // null: the driver keeps no state
  void (*destroy)(void* state);
  bool (*start)(void* state);
  // Appends the ids of the attached devices; false when the listing failed (what
  // was appended stays).
  bool (*list)(void* state, array_t<transportid_t>& out);
  u32 (*poll)(void* state);  // pending TRANSPORTPOLL_ bits, taken and reset
  void (*close)(void* state);
};

struct trdriver_t {
  const trdriverops_t* ops;
  void* state;
  bool owns_state;
};

// The drivers in kind order (USB, then Test).
struct trdrivers_t {
  trdriver_t drivers[TRANSPORTTYPE_Unknown];
};

// The driver of each kind, null when the kind has none yet.
const trdriverops_t* trdriver_default(u32 kind);

void trdrivers_init(trdrivers_t& obj);
void trdrivers_free(trdrivers_t& obj);
// Puts another driver in a kind's place (the caller keeps its state).
void trdrivers_set(trdrivers_t& obj, u32 kind, const trdriverops_t* ops, void* state);
void trdrivers_start(trdrivers_t& obj);
// Every driver lists, in kind order; true only when all of them succeeded.
bool trdrivers_list(trdrivers_t& obj, array_t<transportid_t>& out);
u32 trdrivers_poll(trdrivers_t& obj);
void trdrivers_close(trdrivers_t& obj);

}  // namespace zu
