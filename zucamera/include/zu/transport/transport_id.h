#pragma once
// transportid_t: how a driver lists one attached device and how the manager knows
// it again at the next listing. Two ids are the same device when their kind and id
// text match; the path and port may change (a camera moved to another socket).
#include "zu/camera/camera_ag.h"

namespace zu {

struct transportid_t {
  u32 kind;      // transporttype_t; TRANSPORTTYPE_Unknown names no device
  string_t id;   // the driver's own stable name of the device
  string_t path; // USB location path; empty when unknown
  s32 port;      // USB port group; -1 when unknown
};

void transportid_init(transportid_t& obj);
void transportid_free(transportid_t& obj);
void transportid_set(transportid_t& dst, const transportid_t& src);
bool transportid_eq(const transportid_t& a, const transportid_t& b);

}  // namespace zu
