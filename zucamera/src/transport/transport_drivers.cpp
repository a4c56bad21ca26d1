// The driver set. A kind whose driver is missing lists nothing and reports
// nothing; a failed listing of one driver never stops the others from listing.
#include "zu/transport/transport_drivers.h"

namespace zu {

const trdriverops_t* trdriver_default(u32) { return nullptr; }

// trdriver_default answers null for every kind, so after this each slot is empty until
// trdrivers_set installs a driver.
void trdrivers_init(trdrivers_t& obj) {
  for (u32 kind = 0; kind < TRANSPORTTYPE_Unknown; ++kind) {
    trdriver_t& d = obj.drivers[kind];
    d.ops = trdriver_default(kind);
    d.state = d.ops && d.ops->create ? d.ops->create() : nullptr;
    d.owns_state = true;
  }
}

void trdrivers_free(trdrivers_t& obj) {
  for (trdriver_t& d : obj.drivers) {
    // A state made by create is destroyed here; one handed in through trdrivers_set has owns_state
    // false and stays with whoever passed it.
    if (d.ops && d.owns_state && d.ops->destroy) d.ops->destroy(d.state);
    d = trdriver_t{};
  }
}

void trdrivers_set(trdrivers_t& obj, u32 kind, const trdriverops_t* ops, void* state) {
  zu_ASSERT(kind < TRANSPORTTYPE_Unknown);
  if (kind >= TRANSPORTTYPE_Unknown) return;
  trdriver_t& d = obj.drivers[kind];
  // The old state has to go before the slot is overwritten, because the slot holds the pointer
  // needed to destroy it.
  if (d.ops && d.owns_state && d.ops->destroy) d.ops->destroy(d.state);
  d = trdriver_t{ops, state, false};
}

void trdrivers_start(trdrivers_t& obj) {
  for (trdriver_t& d : obj.drivers)
    if (d.ops && d.ops->start) d.ops->start(d.state);
}

// A false result does not mean that out is empty: drivers that listed well have still added their
// ids.
bool trdrivers_list(trdrivers_t& obj, array_t<transportid_t>& out) {
  bool ok = true;
  for (trdriver_t& d : obj.drivers)
    if (d.ops && d.ops->list && !d.ops->list(d.state, out)) ok = false;
  return ok;
}

u32 trdrivers_poll(trdrivers_t& obj) {
  u32 bits = 0;
  for (trdriver_t& d : obj.drivers)
    if (d.ops && d.ops->poll) bits |= d.ops->poll(d.state);
  return bits;
}

void trdrivers_close(trdrivers_t& obj) {
  for (trdriver_t& d : obj.drivers)
    if (d.ops && d.ops->close) d.ops->close(d.state);
}

}  // namespace zu
