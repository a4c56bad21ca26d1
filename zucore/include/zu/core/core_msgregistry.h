#pragma once
// Names of message ids and field ids (two separate 16-bit spaces, 0 = none),
// registered once at start-up, and the names of message endpoints for dumps and
// logs. All of it is process-wide and locked, so any thread may look names up.
#include "zu/core/core_string.h"

namespace zu {

// Brought up and down with the core context.
void msgregistry_init();
void msgregistry_free();

void msg_register_id(u16 id, const string_t& name);
void msgdata_register_field(u16 id, const string_t& name);
u16 msg_id_by_name(const string_t& name);
u16 msgdata_field_by_name(const string_t& name);
// The registered name, or the empty string. The reference stays valid until the
// registry goes down, whatever is registered later.
const string_t& msg_id_name(u16 id);
const string_t& msgdata_field_name(u16 id);

void msgnode_set_name(u32 id, const string_t& name);
// Copies the name given to an endpoint id; false when it has none.
bool msgnode_get_name(u32 id, string_t& name);

}  // namespace zu
