// PTP objects: filling and naming from an ObjectInfo (camera thread), saving a
// photo downloaded into memory or straight to a file, reading its header, scanning
// it for a barcode and building its thumbnail pyramid (download thread, with that
// thread's PTP and codec contexts), and releasing an object held in camera memory.
// The downloaded payload is never copied: every step reads the PTP buffer in place.
#include "zu/mtp/mtp_object.h"

#include <cstring>
#include <string>

#include "zu/camera/camera_context.h"
#include "zu/camera/camera_photofile.h"
#include "zu/core/core_context.h"
#include "zu/core/core_filesys.h"
#include "zu/core/core_utf8.h"
#include "zu/image/image_cachedimage.h"
#include "zu/mtp/mtp_context.h"
#include "zu/mtp/mtp_device.h"

namespace zu {
namespace {

// Goes with TIMEUNIT_Infinite: the timer is used to read elapsed time, not to expire.
constexpr s64 NO_LIMIT = 0;

void start_watch(timer_t& watch) {
  timer_init(watch);
  timer_start(watch, NO_LIMIT, TIMEUNIT_Infinite);
}

// A date counts as present when either form is filled, the timestamp or the calendar year; an
// unset one has both at zero.
bool has_date(const datetime_t& d) { return d.timestamp != 0 || d.year != 0; }

// Frees the record of the earlier photo and leaves its file on disk alone. Without a record it
// does nothing, so callers need not check.
void forget_replaced(mtpobject_t& obj) {
  mtpreplaced_t* r = obj.replaced;
  if (!r) return;
  obj.replaced = nullptr;
  pathparts_free(r->path);
  string_free(r->name);
  string_free(r->hash);
  memory_free(r);
}

// Remembers path, name and hash of the saved photo before a reshoot overwrites them. It replaces
// the pointer without freeing, so an older record must be dropped first. On false the object is
// unchanged.
bool keep_replaced(mtpobject_t& obj, const photo_t& p) {
  void* mem = memory_alloc(sizeof(mtpreplaced_t), alignof(mtpreplaced_t), tag_make("mtp"), MEMORYFLAG_ZeroClear);
  if (!mem) return false;
  mtpreplaced_t* r = static_cast<mtpreplaced_t*>(mem);
  pathparts_init(r->path);
  string_init(r->name);
  string_init(r->hash);
  pathparts_copy(r->path, p.file_path);
  string_set(r->name, p.name);
  string_set(r->hash, p.hash);
  obj.replaced = r;
  return true;
}

// The new photo of a reshoot is saved: the earlier file goes, and the new one
// takes its name when the unique naming had to give it a suffix.
void drop_replaced(mtpobject_t& obj) {
  // When both paths are the same, the new photo already took the old one's place, and deleting
  // would remove the new file.
  if (obj.replaced && pathparts_not_empty(obj.replaced->path) &&
      string_ne(obj.replaced->path.path, obj.photo.file_path.path)) {
    // Deleting comes before the rename, because the earlier file still occupies the wanted name.
    filesys_delete_str(obj.replaced->path.path);
    const string_t& path = obj.photo.file_path.path;
    const u64 name_len = string_length(obj.photo.name);
    // Keeps the subtraction below from wrapping around, as the lengths are unsigned.
    if (string_length(path) > name_len) {
      string_t folder, name;
      string_init(folder);
      string_init(name);
      // Cuts the separator and the name off the path: "/photos/IMG_1.jpg" has 17 characters and
      // the name 9, so 17 - 9 - 1 = 7 leaves "/photos".
      string_set_n(folder, string_cstr(path), string_length(path) - name_len - 1);
      pathparts_t renamed;
      pathparts_init(renamed);
      // Only a successful rename changes the photo's name and path; otherwise it keeps those it
      // was saved under.
      if (photo_rename(folder, obj.photo.computed_name, obj.photo.extension, true, path, name, renamed)) {
        string_set(obj.photo.name, name);
        pathparts_copy(obj.photo.file_path, renamed);
      }
      pathparts_free(renamed);
      string_free(name);
      string_free(folder);
    }
  }
  forget_replaced(obj);
}

// Completes the photo from the image header. Size, orientation, format and capture date are filled
// only where the camera gave none, whereas the exposure values are taken from valid EXIF data
// whatever was there. An unreadable header changes nothing.
void read_header(mtpobject_t& obj, const buffer_t& bytes) {
  imagecodec_t codec;
  imagecodec_init(codec);
  codec_t found = CODEC_Unknown;
  imageinfo_t info;
  imageinfo_init(info);
  exifinfo_t exif;
  exifinfo_init(exif);
  photo_t& p = obj.photo;
  if (imagecodec_read_info(codec, bytes, found, info, exif)) {
    // One missing dimension replaces both, so width and height come from the same source.
    if (p.width == 0 || p.height == 0) {
      p.width = info.width;
      p.height = info.height;
    }
    // Values from ORIENTATION_Unknown upwards count as not set.
    if (p.orientation >= ORIENTATION_Unknown) p.orientation = info.orientation;
    if (p.format == CODEC_Unknown) p.format = found;
    if (exifinfo_is_valid(exif)) {
      if (string_is_empty(p.date_captured)) string_set(p.date_captured, exifinfo_date_captured(exif));
      string_set(p.aperture, exifinfo_aperture(exif));
      string_set(p.shutter_speed, exifinfo_shutter_speed(exif));
      string_set(p.iso, exifinfo_iso(exif));
      string_set(p.focal_length, exifinfo_focal_length(exif));
    }
  }
  exifinfo_free(exif);
}

// Code points below 0x80 stay one byte, the others become two: 0xE9 gives 0xC0 | 3 = 0xC3 and 0x80
// | 0x29 = 0xA9. The result is collected separately because the source is still being read, and
// reading ends at the first zero byte.
void latin1_to_utf8(string_t& text) {
  std::string utf8;
  for (const char* c = string_cstr(text); *c; ++c) {
    const u8 b = u8(*c);
    if (b < 0x80) {
      utf8 += char(b);
    } else {
      utf8 += char(0xC0 | (b >> 6));
      utf8 += char(0x80 | (b & 0x3F));
    }
  }
  string_set_n(text, utf8.data(), utf8.size());
}

// Expects a photo not scanned before. The decoded image is left with the caller, so the thumbnail
// pyramid can use it without decoding again.
void scan_barcode(mtpobject_t& obj, mtpdevice_t& device, mtpcontext_t& ctx, decodedimage_t& decoded,
                  const buffer_t& bytes) {
  zu_ASSERT_TEXT(obj.photo.is_scanned == false, "obj.photo.is_scanned == false");
  zu_ASSERT_TEXT(string_is_empty(obj.photo.barcode), "string_is_empty(obj.photo.barcode)");
  // Set before decoding, so a photo that cannot be decoded also counts as scanned.
  obj.photo.is_scanned = true;
  if (!mtpobject_decode(obj, decoded, bytes)) return;
  string_t text;
  string_init(text);
  bool is_utf8 = false;
  if (barcodescanner_scan(mtpcontext_scanner(ctx), decoded, text, is_utf8)) {
    // Bytes without a character set are ISO-8859-1, the default of QR byte mode.
    if (!is_utf8 && !utf8_is_valid(string_cstr(text), string_length(text))) latin1_to_utf8(text);
    if (string_is_empty(text)) {
      log_printf(LOGLEVEL_Warning, LOGCATEGORY_Camera, "ignoring barcode that is not text: %s",
                 string_cstr(obj.photo.computed_name));
    } else {
      cameracontext_t cc;
      string_set(obj.photo.barcode, text);
      // Runs before the photo is written, so a computed name changed here would still reach the
      // file name. Without a camera context the barcode is stored on the photo but not applied.
      if (cameracontext_init(cc)) cameracontext_apply_barcode(cc, device.camera, obj.photo);
    }
  }
  string_free(text);
}

// Prefers the image the barcode scan has decoded. Without one, the saved file is opened, and only
// when image caching is on, so this has to run after the save has set file_path.
void build_pyramid(const mtpobject_t& obj, mtpcontext_t& ctx, const decodedimage_t& decoded) {
  cachedimage_t cache;
  cachedimage_init(cache);
  if (decodedimage_is_valid(decoded))
    cachedimage_open_image(cache, mtpcontext_cache_folder(ctx), decoded, obj.photo.key,
                           mtpcontext_max_texture_size(ctx));
  else if (mtpcontext_cache_images(ctx))
    cachedimage_open(cache, mtpcontext_cache_folder(ctx), obj.photo.file_path.path, obj.photo.key,
                     mtpcontext_max_texture_size(ctx));
  cachedimage_free(cache);
}

// Both strings must be initialised by the caller; they stay as they are when no camera context is
// available.
void folders(string_t& download, string_t& fallback) {
  cameracontext_t cc;
  if (!cameracontext_init(cc)) return;
  cameracontext_download_path(cc, download);
  cameracontext_fallback_path(cc, fallback);
}

}  // namespace

// Returns null when memory runs out. The object is released with mtpobject_destroy, which frees
// the strings as well as the block.
mtpobject_t* mtpobject_create() {
  void* mem = memory_alloc(sizeof(mtpobject_t), alignof(mtpobject_t), tag_make("mtp"), 0);
  if (!mem) return nullptr;
  std::memset(mem, 0, sizeof(mtpobject_t));
  mtpobject_t* obj = static_cast<mtpobject_t*>(mem);
  mtpobject_init(*obj);
  return obj;
}

void mtpobject_init(mtpobject_t& obj) {
  photo_init(obj.photo);
  obj.exists = false;
  obj.in_memory = false;
  obj.is_saved = false;
  obj.is_acknowledged = false;
  obj.is_short = false;
  obj.owner_index = 0;
  obj.capture_index = 0;
  mtpobjectinfo_init(obj.info);
  obj.replaced = nullptr;
}

// Gathers the photo's texts and two from the ObjectInfo and packs them in one call. The array has
// room for exactly those two extra pointers, so packing another string means enlarging it.
void mtpobject_pack(mtpobject_t& obj) {
  string_t* texts[PHOTO_NumTexts + 2];
  u32 n = photo_texts(obj.photo, texts);
  for (string_t* t : {&obj.info.filename, &obj.info.persistent_id}) texts[n++] = t;
  photo_share(obj.photo);
  string_pack(texts, n, tag_make("mtp"));
}

void mtpobject_destroy(mtpobject_t* obj) {
  if (!obj) return;
  // An object held in camera memory must have gone through mtpdevice_release_object by now, which
  // sets is_acknowledged even if the camera is lost.
  zu_ASSERT_TEXT(obj->in_memory == false || obj->is_acknowledged, "obj.in_memory == false || obj.is_acknowledged");
  photo_free(obj->photo);
  mtpobjectinfo_free(obj->info);
  forget_replaced(*obj);
  memory_free(obj);
}

const mtpobjectinfo_t& mtpobject_info(const mtpobject_t& obj) { return obj.info; }

// Prepares an object for download in one of three ways. A reshoot keeps key and computed name,
// changing just the extension; a relink keeps the key but clears the names and numbers; any other
// object gets a new key and is named from the camera context. If both flags are set, reshoot wins.
// owner_index is read but not set here, so it must be right beforehand.
void mtpobject_init_from_info(mtpobject_t& obj, mtpdevice_t& device, const mtpobjectinfo_t& info, bool in_memory,
                              bool reshoot, bool relink) {
  photo_t& p = obj.photo;
  // Has to precede keep_replaced, which overwrites the pointer. Keeping in turn must precede the
  // resets below, as they clear is_saved, the hash and the path it relies on.
  forget_replaced(obj);
  // Kept until the new photo is saved: a reshoot that fails keeps the old photo.
  if (reshoot && obj.is_saved && !keep_replaced(obj, p))
    log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "out of memory: the earlier file of %s is not kept for the reshoot",
               string_cstr(p.computed_name));
  obj.exists = true;
  obj.in_memory = in_memory;
  obj.is_saved = false;
  obj.is_acknowledged = false;
  obj.is_short = false;
  obj.capture_index = u64(device.photos_since_last_capture);
  mtpobjectinfo_copy(obj.info, info);

  // Only the last element of the camera's file name is used: a name from the
  // camera never chooses a folder.
  pathparts_t parts;
  pathparts_init(parts);
  pathparts_set(parts, info.filename);
  p.location = PHOTOLOCATION_Camera;
  string_set(p.original_name, parts.name);
  string_set(p.original_path, info.filename);
  // Left empty when the camera sends no date, which lets read_header fill it in from EXIF later.
  string_clear(p.date_captured);
  if (has_date(info.date_created)) datetime_format(info.date_created, p.date_captured);
  // An origin already set survives; otherwise the device's task names it, or "external" when there
  // is none.
  if (string_is_empty(p.origin)) string_set(p.origin, string_not_empty(device.task_origin) ? device.task_origin
                                                                                           : ZU_STR("external"));
  string_set(p.persistent_id, info.persistent_id);
  string_clear(p.hash);
  string_clear(p.barcode);
  string_set(p.extension, parts.extension);
  pathparts_clear(p.file_path);

  p.storage_id = in_memory ? 0 : info.storage_id;
  p.width = info.width;
  p.height = info.height;
  p.file_size = info.num_bytes;
  p.is_image = !mtpobjectinfo_is_video(info);
  p.is_scanned = false;
  p.format = mtpobjectformat_codec(info.protocol, info.format);
  // Second choice when the PTP format has no codec. If the extension does not help either,
  // read_header takes the codec found in the data.
  if (p.format == CODEC_Unknown) p.format = codec_from_extension(p.extension);

  cameracontext_t cc;
  if (reshoot) {
    pathparts_t computed;
    pathparts_init(computed);
    pathparts_set(computed, p.computed_name);
    // The new shot may be of another type than the old one, so the kept name gets the new
    // extension: IMG_1.jpg becomes IMG_1.arw.
    pathparts_set_extension(computed, p.extension);
    string_set(p.computed_name, computed.path);
    pathparts_free(computed);
  } else if (relink) {
    string_set(p.owner, device.camera.key);
    string_clear(p.computed_name);
    string_clear(p.session_name);
    p.batch_num = p.sequence_num = p.session_num = 0;
  } else {
    string_set_uuid(p.key);
    string_set(p.owner, device.camera.key);
    string_clear(p.computed_name);
    p.batch_num = p.sequence_num = 0;
    const photo_t* primary = nullptr;
    // A later file of one capture is named after the first. With owner_index 7 and capture_index 2
    // the first is device.objects[5], whose own capture_index must be 0. The checks keep the
    // subtraction from wrapping and the index inside the array; if one fails, the photo is named
    // without a primary.
    if (obj.capture_index != 0 &&
        zu_ASSERT_TEXT(obj.owner_index >= obj.capture_index, "obj.owner_index >= obj.capture_index") &&
        obj.owner_index - obj.capture_index < array_size(device.objects)) {
      const mtpobject_t* first = *array_get(device.objects, obj.owner_index - obj.capture_index);
      if (zu_ASSERT_TEXT(first->capture_index == 0, "primary->capture_index == 0")) primary = &first->photo;
    }
    if (cameracontext_init(cc)) cameracontext_name_photo(cc, device.camera, primary, p);
  }
  string_clear(p.name);
  pathparts_clear(p.file_path);
  pathparts_free(parts);
}

// Saves a photo received in memory: read the header, scan if asked, write the file, then build the
// pyramid and hash. True means completely saved. In all other cases the record of a replaced photo
// is kept, so mtpobject_restore_replaced can still bring it back.
bool mtpobject_save(mtpobject_t& obj, mtpdevice_t& device, const mtpbuffer_t& buffer) {
  zu_ASSERT_TEXT(obj.is_saved == false, "obj.is_saved == false");
  photo_t& p = obj.photo;
  const u64 expected = p.file_size;
  const u64 received = mtpbuffer_payload_size(buffer);
  if (received != expected) {
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_Camera, "PTP download size mismatch: %llu (expected %llu)",
               (unsigned long long)received, (unsigned long long)expected);
    // The photo takes the size that arrived, while photo_save below still gets the announced one.
    p.file_size = received;
  }
  buffer_t bytes;
  // A view of the payload, so the PTP buffer has to stay unchanged until this function is done
  // with it.
  buffer_init_const(bytes, mtpbuffer_payload(buffer), received);
  read_header(obj, bytes);

  mtpcontext_t ctx;
  mtpcontext_get(ctx);
  decodedimage_t decoded;
  decodedimage_init(decoded);
  cameracontext_t cc;
  const bool context = cameracontext_init(cc);
  // Scanning comes before the write because the barcode may affect the photo that photo_save is
  // about to name.
  if (context && cameracontext_should_scan_barcode(cc, device.camera)) scan_barcode(obj, device, ctx, decoded, bytes);

  string_t download, fallback;
  string_init(download);
  string_init(fallback);
  folders(download, fallback);
  const photosave_t saved = photo_save(download, fallback, p.computed_name, p.extension, true, p.name, p.file_path,
                                       bytes, expected);
  if (saved == PHOTOSAVE_Saved) {
    build_pyramid(obj, ctx, decoded);
    obj.is_saved = true;
    p.location = PHOTOLOCATION_LocalDisk;
    if (p.is_image) photo_hash(p.hash, p.name, bytes);
    // The earlier file is given up only here, with the new one already on disk.
    drop_replaced(obj);
  } else if (saved == PHOTOSAVE_Short) {
    // The file stays for the operator to look at, but the photo is not safely
    // downloaded: it stays located on the camera, whose copy is not removed.
    obj.is_short = true;
    log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "photo download incomplete, not counted as downloaded: %s",
               string_cstr(p.file_path.path));
  }
  string_free(fallback);
  string_free(download);
  decodedimage_free(decoded);
  return saved == PHOTOSAVE_Saved;
}

// Opens a file for a download that goes straight to disk, first in the download folder, then in
// the fallback. The photo has no name or path until mtpobject_finish_file assigns them. False
// means neither folder worked.
bool mtpobject_open_file(mtpobject_t& obj, photowrite_t& file) {
  zu_ASSERT_TEXT(obj.is_saved == false, "obj.is_saved == false");
  photo_t& p = obj.photo;
  string_clear(p.name);
  pathparts_clear(p.file_path);
  string_t download, fallback;
  string_init(download);
  string_init(fallback);
  folders(download, fallback);
  bool ok = photowrite_open(file, download, p.computed_name, p.extension);
  if (!ok) {
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_Camera, "saving file to fallback location");
    ok = photowrite_open(file, fallback, p.computed_name, p.extension);
  }
  if (!ok) log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "failed to save file: %s", string_cstr(p.computed_name));
  string_free(fallback);
  string_free(download);
  return ok;
}

// Ends a download begun with mtpobject_open_file. is_saved becomes true only if the transfer
// succeeded, the file got its name and no bytes are missing; the other exits leave a replaced
// photo's record for restoring.
void mtpobject_finish_file(mtpobject_t& obj, photowrite_t& file, bool success) {
  zu_ASSERT_TEXT(obj.is_saved == false, "obj.is_saved == false");
  photo_t& p = obj.photo;
  // Bytes still in the stdio buffer would be missing from the size queried next, and a complete
  // file could look short.
  fflush(file.stream.fp);
  fileinfo_t info;
  fileinfo_init(info);
  filesys_query(info, file.temp);
  zu_ASSERT_TEXT(info.exists && info.is_dir == false, "info.exists && info.is_dir == false");
  if (!success) {
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_Camera, "PTP download failed, removing partial file (%llu bytes): %s",
               (unsigned long long)info.size, string_cstr(file.temp));
    photowrite_free(file);
    return;
  }
  // The file takes a name only now, and never one another download holds.
  if (!photowrite_finish(file, p.computed_name, p.extension, true, p.name, p.file_path)) {
    log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "failed to save file: %s", string_cstr(p.computed_name));
    return;
  }
  // With 1000 bytes announced, 900 make the photo short and leave it unsaved, while 1100 go on to
  // be saved and file_size becomes 1100.
  if (info.size < p.file_size) {
    // Fewer bytes than the camera announced is no finished download, whatever the
    // transfer said.
    obj.is_short = true;
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_Camera, "PTP download size mismatch: %llu (expected %llu)",
               (unsigned long long)info.size, (unsigned long long)p.file_size);
    log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "photo download incomplete, not counted as downloaded: %s",
               string_cstr(p.file_path.path));
    return;
  }
  obj.is_saved = true;
  p.location = PHOTOLOCATION_LocalDisk;
  // The data was not kept in memory, so the hash is computed from the finished file.
  if (p.is_image) photo_hash_file(p.hash, p.file_path.path);
  if (info.size != p.file_size) {
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_Camera, "PTP download size mismatch: %llu (expected %llu)",
               (unsigned long long)info.size, (unsigned long long)p.file_size);
    p.file_size = info.size;
  }
  drop_replaced(obj);
}

bool mtpobject_decode(const mtpobject_t& obj, decodedimage_t& decoded, const buffer_t& bytes) {
  // An image decoded earlier is reused and the bytes are ignored, so the caller must not pass one
  // that belongs to another photo.
  if (decodedimage_is_valid(decoded)) return true;
  timer_t watch;
  start_watch(watch);
  if (!decodedimage_decode(decoded, bytes)) return false;
  const imageinfo_t& info = decodedimage_info(decoded);
  log_printf(LOGLEVEL_Verbose, LOGCATEGORY_Image, "decoded %ux%u %s in %.2f ms: %s", info.width, info.height,
             string_cstr(codec_name(decoded.codec)), f64(timer_elapsed_f(watch, TIMEUNIT_Milliseconds)),
             string_cstr(obj.photo.computed_name));
  return true;
}

// Returns to the earlier photo after a reshoot that was not saved. Its file is still on disk, as
// only drop_replaced deletes it, so path, name and hash are enough to count the object as saved
// again.
void mtpobject_restore_replaced(mtpobject_t& obj) {
  if (obj.is_saved || !obj.replaced || pathparts_not_empty(obj.replaced->path) == false) return;
  photo_t& p = obj.photo;
  pathparts_copy(p.file_path, obj.replaced->path);
  string_set(p.name, obj.replaced->name);
  string_set(p.hash, obj.replaced->hash);
  p.location = PHOTOLOCATION_LocalDisk;
  obj.is_saved = true;
  // Last, because the strings copied above belong to this record.
  forget_replaced(obj);
}

// Lets the camera drop an object it holds in memory and passes on whether the download succeeded.
// Objects on a storage card are left alone.
void mtpdevice_release_object(mtpdevice_t& device, mtpobject_t& object, bool success) {
  // Once told, the camera is not told again (a deleted photo's queue entry dropped).
  if (!object.in_memory || object.is_acknowledged) return;
  // A lost camera cannot be told, yet the object is still marked below, so that mtpobject_destroy
  // accepts it.
  if (device.camera.status != CAMERASTATUS_Lost && device.hooks.release_object)
    device.hooks.release_object(device, object.info.handle, true, success);
  object.exists = false;
  object.is_acknowledged = true;
}

}  // namespace zu
