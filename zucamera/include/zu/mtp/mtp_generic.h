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
// The same exchanges through a vendor's operation of the same layout.
bool mtpgeneric_read_devicepropdesc_by(mtpdevice_t& obj, mtppropertyinfo_t& info, u32 operation);
bool mtpgeneric_read_devicepropvalue_by(mtpdevice_t& obj, mtppropertyinfo_t& info, u32 operation);
bool mtpgeneric_write_devicepropvalue_by(mtpdevice_t& obj, mtppropertyinfo_t& info, const mtpvalue_t& value,
                                         u32 operation);
void mtpgeneric_poll_events(mtpdevice_t& obj);
void mtpgeneric_handle_event(mtpdevice_t& obj, u32 code, u32 param);
void mtpgeneric_compute_str(mtpdevice_t& obj, string_t& out, const mtpvalue_t& value, u32 code);
bool mtpgeneric_record_error(mtpdevice_t& obj, u32 operation, u32 response);
bool mtpgeneric_record_zero_read(mtpdevice_t& obj, u32 operation);

// Camera-property hooks of the standard bindings.
bool mtpgeneric_property_refresh(mtpdevice_t& obj, cameraproperty_t& prop);
bool mtpgeneric_property_set_index(mtpdevice_t& obj, cameraproperty_t& prop, u32 index);
bool mtpgeneric_property_step(mtpdevice_t& obj, cameraproperty_t& prop, s32 delta);
bool mtpgeneric_quality_refresh(mtpdevice_t& obj, cameraproperty_t& prop);
bool mtpgeneric_quality_set_index(mtpdevice_t& obj, cameraproperty_t& prop, u32 index);
bool mtpgeneric_storage_refresh(mtpdevice_t& obj, cameraproperty_t& prop);
bool mtpgeneric_storage_set_index(mtpdevice_t& obj, cameraproperty_t& prop, u32 index);

// Standard operations.
void mtpgeneric_read_power(mtpdevice_t& obj);
bool mtpgeneric_capture(mtpdevice_t& obj);
// The camera clock, re-read now, as the camera record's offset from the computer's.
bool mtpgeneric_read_datetime(mtpdevice_t& obj);
// Sets the camera clock to the computer's plus the offset, sent just before a
// second boundary with the time of that boundary.
bool mtpgeneric_write_datetime(mtpdevice_t& obj, s64 amount, timeunit_t unit);
// The same through a vendor's date-time text property.
bool mtpgeneric_read_datetime_by(mtpdevice_t& obj, u32 code);
bool mtpgeneric_write_datetime_by(mtpdevice_t& obj, u32 code, s64 amount, timeunit_t unit);
// Waits for the moment to send a clock command (960 to 980 ms into a second) and
// gives the time to send: the next second's start plus the offset.
void mtpgeneric_wait_next_second(datetime_t& out, s64 amount, timeunit_t unit);
// The camera record's clock offset from the camera's time read now.
void mtpgeneric_set_clock_offset(mtpdevice_t& obj, const datetime_t& camera);
// Writes a clock property and logs the moment it went out.
bool mtpgeneric_send_clock(mtpdevice_t& obj, u32 code, const mtpvalue_t& value);
bool mtpgeneric_delete_object(mtpdevice_t& obj, u32 handle, bool in_memory);
bool mtpgeneric_remove_photo(mtpdevice_t& obj, mtpobject_t& object);
// GetObject into the buffer; an empty answer is a failure.
bool mtpgeneric_download_object(mtpdevice_t& obj, mtpobject_t& object, mtpbuffer_t& buffer);
// One chunk of an object: GetPartialObject, and the 64-bit variant only for an
// offset past 4 GiB, where the camera lists it (else false, logged).
bool mtpgeneric_read_partial(mtpdevice_t& obj, mtpbuffer_t& buffer, u32 handle, u64 offset, u32 size);
// GetPartialObject chunk by chunk into the photo's file. An object of 4 GiB or more
// (its ObjectInfo cannot say its size) takes its size from its ObjectSize property
// where the camera offers it, else is read until the camera answers empty.
bool mtpgeneric_download_object_to_file(mtpdevice_t& obj, mtpobject_t& object);
// Every card the read_cards hook lists, in order; stops at the first failure.
bool mtpgeneric_format_cards(mtpdevice_t& obj);
bool mtpgeneric_format_card(mtpdevice_t& obj, u32 storage_id);
bool mtpgeneric_read_cards(mtpdevice_t& obj, array_t<u32>& storage_ids);

}  // namespace zu
