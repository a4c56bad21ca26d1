#pragma once
// The hooks of the PTP standard that every protocol starts from, and the installer
// of a camera whose make has no vendor extension.
#include "zu/mtp/mtp_device.h"

namespace zu {

// The most events one poll takes from the transport.
constexpr u32 MTP_MAX_EVENTS_PER_POLL = 256;

// Fills the hook table of a Standard-protocol camera after identification.
void mtpgeneric_install(mtpdevice_t& obj);
// The same hook set without the protocol check, for protocols whose own
// extension is not installed.
void mtpgeneric_install_hooks(mtpdevice_t& obj);

bool mtpgeneric_read_devicepropdesc(mtpdevice_t& obj, mtppropertyinfo_t& info);
bool mtpgeneric_read_devicepropvalue(mtpdevice_t& obj, mtppropertyinfo_t& info);
bool mtpgeneric_write_devicepropvalue(mtpdevice_t& obj, mtppropertyinfo_t& info, const mtpvalue_t& value);
void mtpgeneric_poll_events(mtpdevice_t& obj);
void mtpgeneric_handle_event(mtpdevice_t& obj, u32 code, u32 param);
void mtpgeneric_compute_str(mtpdevice_t& obj, string_t& out, const mtpvalue_t& value, u32 code);
bool mtpgeneric_record_error(mtpdevice_t& obj, u32 operation, u32 response);
bool mtpgeneric_record_zero_read(mtpdevice_t& obj, u32 operation);

// Standard operations.
void mtpgeneric_read_power(mtpdevice_t& obj);
bool mtpgeneric_capture(mtpdevice_t& obj);
// The camera clock, re-read now, as the camera record's offset from the computer's.
bool mtpgeneric_read_datetime(mtpdevice_t& obj);
bool mtpgeneric_delete_object(mtpdevice_t& obj, u32 handle, bool in_memory);
bool mtpgeneric_read_cards(mtpdevice_t& obj, array_t<u32>& storage_ids);

}  // namespace zu
