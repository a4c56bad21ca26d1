// The CameraInfo form of a camera record: one writer and one reader, both by
// update flags.
#include "camera/camera_fields.h"
#include "zu/camera/camera.h"
#include "zu/core/core_log.h"

namespace zu {

namespace {

// True when at least one bit of `flag` is set, not only when all of them are. camera_write relies
// on that when it passes two flags in one mask.
bool has(u32 flags, u32 flag) { return (flags & flag) != 0; }

// The ids come in the order left, bottom, right, top, and bottom pairs with max.y while top pairs
// with min.y, so y grows downwards. A region with min (10, 20) and max (110, 80) goes out as left
// 10, bottom 80, right 110, top 20. update_region has the same pairing; change one only together
// with the other, or regions arrive upside down.
bool write_region(msgwriter_t& w, const rect_t& r, u16 left, u16 bottom, u16 right, u16 top) {
  return msgwriter_add_f32(w, left, r.min.x) && msgwriter_add_f32(w, bottom, r.max.y) &&
         msgwriter_add_f32(w, right, r.max.x) && msgwriter_add_f32(w, top, r.min.y);
}

// One chain of &&, so the first field that cannot be added ends the writing and the result is
// false, with the earlier fields already handed to the writer. `status_version` is not sent:
// read_liveview counts its own on the receiving side.
bool write_liveview(msgwriter_t& w, const cameraliveview_t& lv) {
  return msgwriter_add_bool(w, CAMERAFIELD_CameraLiveviewIsSupported, lv.is_supported) &&
         msgwriter_add_bool(w, CAMERAFIELD_CameraLiveviewZoomIsSupported, lv.zoom_is_supported) &&
         msgwriter_add_bool(w, CAMERAFIELD_CameraLiveviewDOFIsSupported, lv.dof_is_supported) &&
         msgwriter_add_bool(w, CAMERAFIELD_CameraLiveviewFocusIsSupported, lv.focus_is_supported) &&
         msgwriter_add_bool(w, CAMERAFIELD_CameraLiveviewIsEnabled, lv.is_enabled) &&
         msgwriter_add_bool(w, CAMERAFIELD_CameraLiveviewZoomIsEnabled, lv.zoom_is_enabled) &&
         msgwriter_add_bool(w, CAMERAFIELD_CameraLiveviewDOFIsEnabled, lv.dof_is_enabled) &&
         msgwriter_add_u32(w, CAMERAFIELD_CameraLiveviewNumFrames, lv.num_frames) &&
         msgwriter_add_u32(w, CAMERAFIELD_CameraLiveviewFPS, lv.fps) &&
         msgwriter_add_u32(w, CAMERAFIELD_CameraLiveviewVideoFPS, lv.video_fps) &&
         msgwriter_add_u32(w, CAMERAFIELD_CameraLiveviewSensorWidth, lv.sensor_width) &&
         msgwriter_add_u32(w, CAMERAFIELD_CameraLiveviewSensorHeight, lv.sensor_height) &&
         write_region(w, lv.sensor_region, CAMERAFIELD_CameraLiveviewSensorRegionLeft,
                      CAMERAFIELD_CameraLiveviewSensorRegionBottom, CAMERAFIELD_CameraLiveviewSensorRegionRight,
                      CAMERAFIELD_CameraLiveviewSensorRegionTop) &&
         write_region(w, lv.af_region, CAMERAFIELD_CameraLiveviewAFRegionLeft, CAMERAFIELD_CameraLiveviewAFRegionBottom,
                      CAMERAFIELD_CameraLiveviewAFRegionRight, CAMERAFIELD_CameraLiveviewAFRegionTop);
}

// Writes one object per property type whose bit is set, bit t standing for type t. With values
// 0b0110 and ranges 0b0010, types 1 and 2 each get an object with value and writeable state, and
// only type 1 carries its range as well.
bool write_properties(msgwriter_t& w, const camera_t& camera, u32 values, u32 ranges) {
  // A new range makes the receiver drop the value it had, so a range may only travel with its
  // value: each range bit needs the same bit in `values`. An empty `values` is a caller's error
  // too, as there would be nothing to put in the array.
  zu_ASSERT_TEXT(values != 0 && (ranges & ~values) == 0,
                 "updated_propertyvalue != 0 && (updated_propertyrange & ~updated_propertyvalue) == 0");
  // The array and the objects in it share one field id. The reader walks the elements by position
  // and looks at their type, so the id inside the array does not tell them apart.
  if (!msgwriter_push(w, CAMERAFIELD_CameraPropertyInfo, MSGDATATYPE_Array)) return false;
  for (u32 t = 0; t < CAMERAPROPERTYTYPE_Count; ++t) {
    // One bit per type in a u32 limits the masks to 32 property types; a shift by 32 or more would
    // be undefined.
    const u32 bit = 1u << t;
    if (!has(values | ranges, bit)) continue;
    const camerapropertyinfo_t& p = camera.properties[t];
    // The rule of a property record: its value is one of its range or empty. read_property keeps
    // it on the other side by refusing a value that the range lacks.
    zu_ASSERT_TEXT(stringarray_lcontains(p.range, p.value) || string_is_empty(p.value),
                   "stringarray_lcontains(prop.range, prop.value) || string_is_empty(prop.value)");
    // The range is the one optional field: without its bit the first half of the || is already
    // true and nothing is added. The closing pop is part of the chain, so it runs only when the
    // fields before it went in.
    bool ok = msgwriter_push(w, CAMERAFIELD_CameraPropertyInfo, MSGDATATYPE_Object) &&
              msgwriter_add_str(w, CAMERAFIELD_CameraPropertyType, camerapropertytype_name(t)) &&
              msgwriter_add_str(w, CAMERAFIELD_CameraPropertyValue, p.value) &&
              msgwriter_add_bool(w, CAMERAFIELD_CameraPropertyIsWriteable, p.is_writeable) &&
              (!has(ranges, bit) || msgwriter_add_astr(w, CAMERAFIELD_CameraPropertyRange, p.range)) &&
              msgwriter_pop(w);
    // Returns with the array still open, so after a false result the message is incomplete and not
    // fit to be sent.
    if (!ok) return false;
  }
  return msgwriter_pop(w);
}

// These wrappers tie each target type to its msgdata getter, so a caller gives only the field id
// and the target. Callers take the result as "this field changed".
bool update_bool(const msgdata_t* f, u16 id, bool& target) { return field_update(f, id, target, msgdata_get_bool); }
bool update_u32(const msgdata_t* f, u16 id, u32& target) { return field_update(f, id, target, msgdata_get_u32); }
bool update_s32(const msgdata_t* f, u16 id, s32& target) { return field_update(f, id, target, msgdata_get_s32); }
bool update_s64(const msgdata_t* f, u16 id, s64& target) { return field_update(f, id, target, msgdata_get_s64); }
bool update_f32(const msgdata_t* f, u16 id, f32& target) { return field_update(f, id, target, msgdata_get_f32); }

// The counterpart of write_region, side by side. Each side is looked up by itself, so a message
// with only some of them moves just those and leaves the others as they were.
bool update_region(const msgdata_t* f, rect_t& r, u16 left, u16 bottom, u16 right, u16 top) {
  bool changed = update_f32(f, left, r.min.x);
  // The update stands to the left of || on purpose. Written the other way round, a change in the
  // left side would short-circuit and the bottom would not be read at all.
  changed = update_f32(f, bottom, r.max.y) || changed;
  changed = update_f32(f, right, r.max.x) || changed;
  return update_f32(f, top, r.min.y) || changed;
}

// Applies the liveview fields found in the message and tells whether any of them changed, which
// camera_read turns into the one LiveviewStatus flag.
bool read_liveview(const msgdata_t* f, cameraliveview_t& lv) {
  bool changed = false;
  // The update runs as the argument, before `take` is entered, so each field is read even when an
  // earlier one has already changed.
  auto take = [&](bool c) { changed = c || changed; };
  take(update_bool(f, CAMERAFIELD_CameraLiveviewIsSupported, lv.is_supported));
  take(update_bool(f, CAMERAFIELD_CameraLiveviewZoomIsSupported, lv.zoom_is_supported));
  take(update_bool(f, CAMERAFIELD_CameraLiveviewDOFIsSupported, lv.dof_is_supported));
  take(update_bool(f, CAMERAFIELD_CameraLiveviewFocusIsSupported, lv.focus_is_supported));
  take(update_bool(f, CAMERAFIELD_CameraLiveviewIsEnabled, lv.is_enabled));
  take(update_bool(f, CAMERAFIELD_CameraLiveviewZoomIsEnabled, lv.zoom_is_enabled));
  take(update_bool(f, CAMERAFIELD_CameraLiveviewDOFIsEnabled, lv.dof_is_enabled));
  take(update_u32(f, CAMERAFIELD_CameraLiveviewNumFrames, lv.num_frames));
  take(update_u32(f, CAMERAFIELD_CameraLiveviewFPS, lv.fps));
  take(update_u32(f, CAMERAFIELD_CameraLiveviewVideoFPS, lv.video_fps));
  take(update_u32(f, CAMERAFIELD_CameraLiveviewSensorWidth, lv.sensor_width));
  take(update_u32(f, CAMERAFIELD_CameraLiveviewSensorHeight, lv.sensor_height));
  take(update_region(f, lv.sensor_region, CAMERAFIELD_CameraLiveviewSensorRegionLeft,
                     CAMERAFIELD_CameraLiveviewSensorRegionBottom, CAMERAFIELD_CameraLiveviewSensorRegionRight,
                     CAMERAFIELD_CameraLiveviewSensorRegionTop));
  take(update_region(f, lv.af_region, CAMERAFIELD_CameraLiveviewAFRegionLeft, CAMERAFIELD_CameraLiveviewAFRegionBottom,
                     CAMERAFIELD_CameraLiveviewAFRegionRight, CAMERAFIELD_CameraLiveviewAFRegionTop));
  // Goes up once per message, however many fields changed, and stays put when none did, so whoever
  // compares versions sees one step per real change.
  if (changed) version_increment(lv.status_version);
  return changed;
}

// One CameraPropertyInfo object; raises the type's bits in the masks.
void read_property(camera_t& camera, const msgdata_t* obj, u32& values, u32& ranges) {
  string_t text;
  string_init(text);
  // A missing type counts as Unknown. The type must pass the validity check before use, since it
  // indexes `properties` and sets the shift of the mask bit; an object that fails it is skipped
  // whole.
  const u32 t = msgdata_get_str(obj, nullptr, CAMERAFIELD_CameraPropertyType, text) ? camerapropertytype_from_name(text)
                                                                                    : CAMERAPROPERTYTYPE_Unknown;
  if (camerapropertytype_is_valid(t)) {
    camerapropertyinfo_t& p = camera.properties[t];
    const u32 bit = 1u << t;
    bool value_changed = false;
    // The range is taken before the value because the value is judged against it. Read the other
    // way round, a value that is new together with its range would be held against the old range
    // and refused.
    const msgdata_t* range = msgdata_find(obj, nullptr, CAMERAFIELD_CameraPropertyRange);
    // A range field of another type is treated like a missing one: the present range and value
    // stay.
    if (range && msgdata_type(range) == MSGDATATYPE_AStr) {
      stringarray_t view;
      stringarray_init(view);
      msgdata_as_astr(range, view);
      stringarray_set(p.range, view);
      stringarray_free(view);
      // The old value need not be in the new range, so it goes. With value "400" and a new range
      // of "100" and "200" but no value field, the property ends up with an empty value, and both
      // versions go up.
      string_clear(p.value);
      version_increment(p.range_version);
      ranges |= bit;
      // Marks the value as changed along with the range, which keeps every range bit paired with a
      // value bit, as write_properties and camera_read assert.
      value_changed = true;
    }
    if (msgdata_get_str(obj, nullptr, CAMERAFIELD_CameraPropertyValue, text)) {
      // A value the range does not hold would break the record's rule: refused.
      if (string_is_empty(text) || stringarray_lcontains(p.range, text)) {
        // An empty text is accepted whatever the range holds; it stands for "no value", the
        // exception the record's rule allows.
        string_set_n(p.value, string_cstr(text), string_length(text));
      } else {
        log_printf(LOGLEVEL_Warning, LOGCATEGORY_Camera, "camera property %s value outside its range: %s",
                   string_cstr(camerapropertytype_name(t)), log_quote(logquote_t(), text));
        // A refused value does not leave the old one in place: the property becomes empty, and
        // that still counts as a change below, so the bit is raised.
        string_clear(p.value);
      }
      value_changed = true;
    }
    bool writeable = false;
    // Being present is enough here, with no comparison to the old state. The same holds for value
    // and range, so an object that repeats what is already known still raises its bits and
    // versions.
    if (msgdata_get_bool(obj, nullptr, CAMERAFIELD_CameraPropertyIsWriteable, writeable)) {
      p.is_writeable = writeable;
      value_changed = true;
    }
    // One version step per object, even when range, value and writeable state all came with it. An
    // object with a valid type but none of the three changes nothing.
    if (value_changed) {
      version_increment(p.value_version);
      values |= bit;
    }
  }
  string_free(text);
}

// Adds bits to the masks and does not clear them, so the caller has to zero them first. A missing
// list, or a field that is not an array, leaves masks and camera as they are.
void read_properties(camera_t& camera, const msgdata_t* fields, u32& values, u32& ranges) {
  const msgdata_t* list = msgdata_find(fields, nullptr, CAMERAFIELD_CameraPropertyInfo);
  if (!list || msgdata_type(list) != MSGDATATYPE_Array) return;
  // Elements are applied in list order, so when a type appears twice the later object works on
  // what the earlier one left. Elements that are not objects are passed over.
  for (const msgdata_t* obj = msgdata_next(list, nullptr); obj; obj = msgdata_next(list, obj))
    if (msgdata_type(obj) == MSGDATATYPE_Object) read_property(camera, obj, values, ranges);
}

}  // namespace

// Writes the groups of fields named by `flags`, and for properties only the types in the two
// masks. It stops at the first field that fails and returns false; the message is then partial.
bool camera_write(camera_t& camera, msgwriter_t& w, u32 flags, u32 updated_propertyvalue, u32 updated_propertyrange) {
  // A mask with bits needs its flag, and write_properties asks the reverse as well: with either
  // property flag set, the value mask may not be empty. A range update therefore needs both flags
  // and the type's bit in both masks.
  zu_ASSERT_TEXT(updated_propertyvalue == 0 || has(flags, CAMERAUPDATEFLAG_PropertyValue),
                 "updated_propertyvalue == 0 || (flags & CAMERAUPDATEFLAG_PropertyValue) != 0");
  zu_ASSERT_TEXT(updated_propertyrange == 0 || has(flags, CAMERAUPDATEFLAG_PropertyRange),
                 "updated_propertyrange == 0 || (flags & CAMERAUPDATEFLAG_PropertyRange) != 0");
  // Selection and key open every record, even with `flags` 0. camera_read looks at neither, so its
  // caller must already know which camera the record belongs to.
  if (!msgwriter_add_str(w, CAMERAFIELD_CameraSelection, cameraselectionmode_name(CAMERASELECTION_Single)) ||
      !msgwriter_add_str(w, CAMERAFIELD_CameraKey, camera.key))
    return false;
  if (has(flags, CAMERAUPDATEFLAG_Metadata) && !camerametadatarecord_write(camera.metadata, w)) return false;
  // The reader takes each of these fields alone, and a change in any one raises Status; here they
  // go out as a full set.
  if (has(flags, CAMERAUPDATEFLAG_Status) &&
      !(msgwriter_add_str(w, CAMERAFIELD_CameraStatus, camerastatus_name(camera.status)) &&
        msgwriter_add_u32(w, CAMERAFIELD_PhotoBatchNum, camera.batch_num) &&
        msgwriter_add_f32(w, CAMERAFIELD_CameraDownloadRate, camera.download_rate) &&
        msgwriter_add_u32(w, CAMERAFIELD_CameraNumPhotosTaken, camera.num_photos_taken) &&
        msgwriter_add_u32(w, CAMERAFIELD_CameraNumPhotosFailed, camera.num_photos_failed) &&
        msgwriter_add_u32(w, CAMERAFIELD_CameraNumDownloadsComplete, camera.num_downloads_complete) &&
        msgwriter_add_u32(w, CAMERAFIELD_CameraNumDownloadsFailed, camera.num_downloads_failed) &&
        msgwriter_add_u32(w, CAMERAFIELD_CameraPhotosPerCapture, camera.photos_per_capture)))
    return false;
  if (has(flags, CAMERAUPDATEFLAG_DeviceInfo) &&
      !(msgwriter_add_str(w, CAMERAFIELD_CameraSerialNumber, camera.serial_number) &&
        msgwriter_add_str(w, CAMERAFIELD_CameraMake, camera.make) &&
        msgwriter_add_str(w, CAMERAFIELD_CameraModel, camera.model)))
    return false;
  // Both fields must stay together in this group: camera_read ignores a power source without a
  // battery level, and the other way round.
  if (has(flags, CAMERAUPDATEFLAG_Power) &&
      !(msgwriter_add_str(w, CAMERAFIELD_CameraPowersource, camerapowersource_name(camera.power.source)) &&
        msgwriter_add_s32(w, CAMERAFIELD_CameraBatterylevel, camera.power.battery_level)))
    return false;
  if (has(flags, CAMERAUPDATEFLAG_DateTime) &&
      !msgwriter_add_s64(w, CAMERAFIELD_CameraDateTimeOffset, camera.datetime_offset))
    return false;
  if (has(flags, CAMERAUPDATEFLAG_Autofocus) &&
      !(msgwriter_add_u32(w, CAMERAFIELD_CameraNumAutofocus, camera.autofocus.count) &&
        msgwriter_add_bool(w, CAMERAFIELD_CameraAutofocusIsSupported, camera.autofocus.is_supported) &&
        msgwriter_add_bool(w, CAMERAFIELD_CameraIsFocused, camera.autofocus.is_focused)))
    return false;
  if (has(flags, CAMERAUPDATEFLAG_LiveviewStatus) && !write_liveview(w, camera.liveview)) return false;
  if (has(flags, CAMERAUPDATEFLAG_Video) &&
      !(msgwriter_add_bool(w, CAMERAFIELD_CameraVideoIsSupported, camera.video.is_supported) &&
        msgwriter_add_bool(w, CAMERAFIELD_CameraVideoIsEnabled, camera.video.is_enabled) &&
        msgwriter_add_s64(w, CAMERAFIELD_CameraVideoElapsedTime, camera.video.elapsed_time)))
    return false;
  if (has(flags, CAMERAUPDATEFLAG_Bulb) &&
      !(msgwriter_add_bool(w, CAMERAFIELD_CameraBulbIsSupported, camera.bulb.is_supported) &&
        msgwriter_add_bool(w, CAMERAFIELD_CameraBulbIsEnabled, camera.bulb.is_enabled)))
    return false;
  if (has(flags, CAMERAUPDATEFLAG_MirrorLockup) &&
      !(msgwriter_add_bool(w, CAMERAFIELD_CameraMirrorLockupIsSupported, camera.mirrorlockup.is_supported) &&
        msgwriter_add_bool(w, CAMERAFIELD_CameraMirrorLockupIsEnabled, camera.mirrorlockup.is_enabled)))
    return false;
  if (has(flags, CAMERAUPDATEFLAG_ShutterButton) &&
      !(msgwriter_add_bool(w, CAMERAFIELD_CameraShutterButtonIsSupported, camera.shutterbutton.is_supported) &&
        msgwriter_add_str(w, CAMERAFIELD_CameraShutterButton,
                          camerashutterbuttonstate_name(camera.shutterbutton.state))))
    return false;
  if (has(flags, CAMERAUPDATEFLAG_PowerZoom) &&
      !(msgwriter_add_bool(w, CAMERAFIELD_CameraPowerZoomIsSupported, camera.powerzoom.is_supported) &&
        msgwriter_add_s32(w, CAMERAFIELD_CameraPowerZoomPosition, camera.powerzoom.position) &&
        msgwriter_add_s32(w, CAMERAFIELD_CameraPowerZoomTarget, camera.powerzoom.target)))
    return false;
  if (has(flags, CAMERAUPDATEFLAG_MemoryCard) && !msgwriter_add_u32(w, CAMERAFIELD_CameraNumCards, camera.num_cards))
    return false;
  // Either flag leads here, and bits beyond the known property types are masked off first. This
  // branch returns directly, so a new group of fields has to be added above it.
  if (has(flags, CAMERAUPDATEFLAG_PropertyValue | CAMERAUPDATEFLAG_PropertyRange))
    return write_properties(w, camera, updated_propertyvalue & CAMERAPROPERTYMASK_All,
                            updated_propertyrange & CAMERAPROPERTYMASK_All);
  return true;
}

// Applies whatever fields the message holds and reports the changed groups in the same flags and
// masks camera_write takes, so a change that was read can be passed on with them. Fields that are
// absent leave the camera as it was. The result is false when no group was raised.
bool camera_read(camera_t& camera, const msgdata_t* fields, u32& flags, u32& updated_propertyvalue,
                 u32& updated_propertyrange) {
  // The outputs are only ever added to below, so leftovers from the caller would show up as
  // changes.
  flags = 0;
  updated_propertyvalue = 0;
  updated_propertyrange = 0;
  // The update is evaluated as the argument, before the flag is considered, so several fields can
  // share a flag and each is still applied.
  auto raise = [&](bool changed, u32 flag) {
    if (changed) flags |= flag;
  };
  // Metadata in the message is passed over while the camera's metadata record is not open, and its
  // flag then stays down.
  if (camerametadatarecord_is_open(camera.metadata))
    raise(camerametadatarecord_read(camera.metadata, fields), CAMERAUPDATEFLAG_Metadata);
  raise(field_update_enum(fields, CAMERAFIELD_CameraStatus, camera.status, camerastatus_from_name, CAMERASTATUS_Unknown,
                          false),
        CAMERAUPDATEFLAG_Status);
  raise(field_update_str(fields, CAMERAFIELD_CameraSerialNumber, camera.serial_number), CAMERAUPDATEFLAG_DeviceInfo);
  raise(field_update_str(fields, CAMERAFIELD_CameraModel, camera.model), CAMERAUPDATEFLAG_DeviceInfo);
  raise(field_update_str(fields, CAMERAFIELD_CameraMake, camera.make), CAMERAUPDATEFLAG_DeviceInfo);
  raise(update_u32(fields, CAMERAFIELD_CameraNumCards, camera.num_cards), CAMERAUPDATEFLAG_MemoryCard);
  raise(update_u32(fields, CAMERAFIELD_PhotoBatchNum, camera.batch_num), CAMERAUPDATEFLAG_Status);
  raise(update_s64(fields, CAMERAFIELD_CameraDateTimeOffset, camera.datetime_offset), CAMERAUPDATEFLAG_DateTime);
  raise(update_bool(fields, CAMERAFIELD_CameraAutofocusIsSupported, camera.autofocus.is_supported),
        CAMERAUPDATEFLAG_Autofocus);
  raise(update_bool(fields, CAMERAFIELD_CameraIsFocused, camera.autofocus.is_focused), CAMERAUPDATEFLAG_Autofocus);
  raise(update_u32(fields, CAMERAFIELD_CameraNumAutofocus, camera.autofocus.count), CAMERAUPDATEFLAG_Autofocus);
  raise(read_liveview(fields, camera.liveview), CAMERAUPDATEFLAG_LiveviewStatus);
  raise(update_bool(fields, CAMERAFIELD_CameraVideoIsSupported, camera.video.is_supported), CAMERAUPDATEFLAG_Video);
  raise(update_bool(fields, CAMERAFIELD_CameraVideoIsEnabled, camera.video.is_enabled), CAMERAUPDATEFLAG_Video);
  raise(update_s64(fields, CAMERAFIELD_CameraVideoElapsedTime, camera.video.elapsed_time), CAMERAUPDATEFLAG_Video);
  raise(update_bool(fields, CAMERAFIELD_CameraBulbIsSupported, camera.bulb.is_supported), CAMERAUPDATEFLAG_Bulb);
  raise(update_bool(fields, CAMERAFIELD_CameraBulbIsEnabled, camera.bulb.is_enabled), CAMERAUPDATEFLAG_Bulb);
  raise(update_bool(fields, CAMERAFIELD_CameraMirrorLockupIsSupported, camera.mirrorlockup.is_supported),
        CAMERAUPDATEFLAG_MirrorLockup);
  raise(update_bool(fields, CAMERAFIELD_CameraMirrorLockupIsEnabled, camera.mirrorlockup.is_enabled),
        CAMERAUPDATEFLAG_MirrorLockup);
  raise(update_bool(fields, CAMERAFIELD_CameraShutterButtonIsSupported, camera.shutterbutton.is_supported),
        CAMERAUPDATEFLAG_ShutterButton);
  raise(field_update_enum(fields, CAMERAFIELD_CameraShutterButton, camera.shutterbutton.state,
                          camerashutterbuttonstate_from_name, CAMERASHUTTERBUTTONSTATE_Unknown, true),
        CAMERAUPDATEFLAG_ShutterButton);
  raise(update_bool(fields, CAMERAFIELD_CameraPowerZoomIsSupported, camera.powerzoom.is_supported),
        CAMERAUPDATEFLAG_PowerZoom);
  raise(update_s32(fields, CAMERAFIELD_CameraPowerZoomPosition, camera.powerzoom.position), CAMERAUPDATEFLAG_PowerZoom);
  raise(update_s32(fields, CAMERAFIELD_CameraPowerZoomTarget, camera.powerzoom.target), CAMERAUPDATEFLAG_PowerZoom);
  // The rate and the counters count as Status, as they do in camera_write. A field moved to
  // another group must move in both functions, or a change would be announced under a flag that
  // does not write it.
  raise(update_f32(fields, CAMERAFIELD_CameraDownloadRate, camera.download_rate), CAMERAUPDATEFLAG_Status);
  raise(update_u32(fields, CAMERAFIELD_CameraNumPhotosTaken, camera.num_photos_taken), CAMERAUPDATEFLAG_Status);
  raise(update_u32(fields, CAMERAFIELD_CameraNumPhotosFailed, camera.num_photos_failed), CAMERAUPDATEFLAG_Status);
  raise(update_u32(fields, CAMERAFIELD_CameraNumDownloadsComplete, camera.num_downloads_complete),
        CAMERAUPDATEFLAG_Status);
  raise(update_u32(fields, CAMERAFIELD_CameraNumDownloadsFailed, camera.num_downloads_failed), CAMERAUPDATEFLAG_Status);
  raise(update_u32(fields, CAMERAFIELD_CameraPhotosPerCapture, camera.photos_per_capture), CAMERAUPDATEFLAG_Status);

  // Power source and battery level go together, and only as a pair.
  string_t source_name;
  string_init(source_name);
  s32 level = 0;
  // Both must be there: if either is missing, neither is stored and the power state stays as it
  // was.
  if (msgdata_get_str(fields, nullptr, CAMERAFIELD_CameraPowersource, source_name) &&
      msgdata_get_s32(fields, nullptr, CAMERAFIELD_CameraBatterylevel, level)) {
    const camerapowersource_t source = camerapowersource_from_name(source_name);
    // Only a real difference raises the flag. From level 80 to 75 with the same source the pair is
    // stored and Power raised; the same pair sent again does nothing.
    if (source != camera.power.source || level != camera.power.battery_level) {
      camera.power = {source, level};
      flags |= CAMERAUPDATEFLAG_Power;
    }
  }
  string_free(source_name);

  read_properties(camera, fields, updated_propertyvalue, updated_propertyrange);
  // Holds because read_property marks the value as changed whenever it takes a range.
  zu_ASSERT_TEXT((updated_propertyrange & ~updated_propertyvalue) == 0,
                 "(updated_propertyrange & ~updated_propertyvalue) == 0");
  // The property flags are derived from the masks, so flag and mask always agree, as the
  // assertions in camera_write demand.
  raise(updated_propertyvalue != 0, CAMERAUPDATEFLAG_PropertyValue);
  raise(updated_propertyrange != 0, CAMERAUPDATEFLAG_PropertyRange);
  return flags != 0;
}

}  // namespace zu
