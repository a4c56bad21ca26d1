// The camera context in the core's process-wide user slot 6. One mutex guards
// every member, held for the whole of every call.
#include "zu/camera/camera_context.h"

#include <locale>
#include <mutex>
#include <new>
#include <regex>

#include "zu/camera/camera_filename.h"
#include "zu/core/core_context.h"

namespace zu {

// Holds the camera options and the next sequence and batch numbers that all cameras share, and
// names photos from them. Options arrive through the read and set calls; a photo is named first by
// cameracontext_name_photo and named again by cameracontext_apply_barcode once it has a barcode of
// its own. The compiled camera filter is a cache that is brought up to date only when a scan
// decision needs it. cameracontext_init must have succeeded before the other calls, which
// otherwise fail their assertion.
struct cameracontextimpl_t {
  std::mutex mutex;
  u32 next_sequence_num = 1;
  u32 next_batch_num = 1;
  cameraoptions_t options;
  string_t filter_text;  // the barcode camera filter `filter` was last compiled from
  std::regex filter;
  bool filter_compiled = false;
  std::locale locale;  // the global locale when the context was made
};

namespace {

void* context_alloc() {
  void* mem = memory_alloc(sizeof(cameracontextimpl_t), alignof(cameracontextimpl_t), tag_make("cam"), 0);
  if (!mem) return nullptr;
  // The mutex, regex and locale need their constructors run, hence the placement new; the options
  // and the filter text have init functions of their own, called after it.
  cameracontextimpl_t* c = new (mem) cameracontextimpl_t();
  cameraoptions_init(c->options);
  string_init(c->filter_text);
  return c;
}

void context_free(void* obj) {
  cameracontextimpl_t* c = static_cast<cameracontextimpl_t*>(obj);
  if (!c) return;
  // Reverse of context_alloc: the members with free functions first, then the destructor, then the
  // raw memory.
  cameraoptions_free(c->options);
  string_free(c->filter_text);
  c->~cameracontextimpl_t();
  memory_free(c);
}

// The extension (with its dot) of the last element of a name; empty without one.
void extension_of(string_t& extension, const string_t& name) {
  const char* s = string_cstr(name);
  const u64 n = string_length(name);
  // Starting at the end makes the result empty when no dot is found.
  u64 dot = n;
  // Scanning backwards and stopping at a separator keeps a dot in a folder name out: "a.b/c" gives
  // nothing, "a/c.tar.gz" gives ".gz".
  for (u64 i = n; i > 0; --i) {
    const char c = s[i - 1];
    if (c == '/' || c == '\\') break;
    if (c == '.') {
      dot = i - 1;
      break;
    }
  }
  string_set_n(extension, s + dot, n - dot);
}

// The photo's computed name and extension from the options, the camera and the
// photo's numbers.
void name_with(cameracontextimpl_t& c, camera_t& camera, photo_t& photo, const string_t& barcode) {
  const camerametadata_t& metadata = camerametadatarecord_get(camera.metadata);
  // The inputs are pointers into the options, the camera and the photo, not copies, so the
  // context's lock must be held until the evaluation is done.
  filenameinputs_t in;
  filenameinputs_init(in);
  in.expression = &c.options.filename_expression;
  in.application_name = &c.options.application_name;
  in.session_name = &photo.session_name;
  in.unique_tag = &c.options.unique_tag;
  in.barcode = &barcode;
  in.camera_name = &metadata.name;
  in.serial_number = &camera.serial_number;
  in.group = &metadata.group;
  in.original_name = &photo.original_name;
  in.extension = &photo.extension;
  in.session_num = photo.session_num;
  in.sequence_num = photo.sequence_num;
  in.batch_num = photo.batch_num;
  in.barcode_record = &c.options.barcode_record;
  filenameexpression_evaluate(photo.computed_name, in);
  // Must follow the evaluation, which reads photo.extension through the inputs. The expression may
  // write an extension of its own, and a second naming starts from the one stored here.
  extension_of(photo.extension, photo.computed_name);
}

void compile_filter(cameracontextimpl_t& c) {
  // The text is recorded before compiling, so a bad expression is tried and logged once, not on
  // each scan decision, until the option changes.
  string_set(c.filter_text, c.options.barcode_camera_filter);
  c.filter_compiled = false;
  try {
    std::regex filter;
    // The locale has to be set before the pattern, because imbue discards any pattern already
    // assigned.
    filter.imbue(c.locale);
    filter.assign(string_cstr(c.filter_text), string_length(c.filter_text), std::regex::extended | std::regex::nosubs);
    // Reached only when assign did not throw; after a failure the old regex stays but
    // filter_compiled keeps it from being used.
    c.filter = std::move(filter);
    c.filter_compiled = true;
  } catch (const std::exception&) {
    log_printf(LOGLEVEL_Error, LOGCATEGORY_App, "failed to compile barcode filter expression: %s",
               log_quote(logquote_t(), c.filter_text));
  }
}

bool filter_matches(const cameracontextimpl_t& c, const string_t& name) {
  try {
    // The whole name has to match: "Cam" rejects "Cam 1", while "Cam.*" accepts it.
    return std::regex_match(string_cstr(name), string_cstr(name) + string_length(name), c.filter);
  } catch (const std::exception&) {
    return false;  // a match too complex for the library counts as none
  }
}

}  // namespace

bool cameracontext_init(cameracontext_t& ctx) {
  ctx.impl = static_cast<cameracontextimpl_t*>(get_userctx(CONTEXTSLOT_Slot2, context_alloc, context_free));
  return ctx.impl != nullptr;
}

// Expands to plain statements so that `c` and the lock live to the end of the calling function;
// void functions pass an empty `fail`. The mutex is not recursive, so a function that uses this
// must not call another that does.
#define ZU_CAMERACONTEXT_LOCK(ctx, fail)                                          \
  if (!zu_ASSERT_TEXT((ctx).impl != nullptr, "ctx.impl != nullptr")) return fail; \
  cameracontextimpl_t& c = *(ctx).impl;                                           \
  std::lock_guard<std::mutex> lock(c.mutex)

bool cameracontext_auto_connect(cameracontext_t& ctx) {
  ZU_CAMERACONTEXT_LOCK(ctx, false);
  return c.options.auto_connect;
}

bool cameracontext_auto_synchronise_time(cameracontext_t& ctx) {
  ZU_CAMERACONTEXT_LOCK(ctx, false);
  return c.options.auto_synchronise_time;
}

bool cameracontext_add_barcode_to_metadata(cameracontext_t& ctx) {
  ZU_CAMERACONTEXT_LOCK(ctx, false);
  return c.options.add_barcode_to_metadata;
}

u32 cameracontext_default_liveview_fps(cameracontext_t& ctx) {
  ZU_CAMERACONTEXT_LOCK(ctx, 0);
  return c.options.default_liveview_fps;
}

u32 cameracontext_default_video_fps(cameracontext_t& ctx) {
  ZU_CAMERACONTEXT_LOCK(ctx, 0);
  return c.options.default_video_fps;
}

// Copies go out as private texts: the caller's thread must not share storage with
// the options the next SetOptions replaces.
void cameracontext_barcode(cameracontext_t& ctx, string_t& out) {
  ZU_CAMERACONTEXT_LOCK(ctx, );
  string_set_n(out, string_cstr(c.options.barcode), string_length(c.options.barcode));
}

void cameracontext_download_path(cameracontext_t& ctx, string_t& out) {
  ZU_CAMERACONTEXT_LOCK(ctx, );
  string_set_n(out, string_cstr(c.options.download_path), string_length(c.options.download_path));
}

void cameracontext_fallback_path(cameracontext_t& ctx, string_t& out) {
  ZU_CAMERACONTEXT_LOCK(ctx, );
  string_set_n(out, string_cstr(c.options.fallback_path), string_length(c.options.fallback_path));
}

void cameracontext_default_property(cameracontext_t& ctx, u32 type, string_t& out) {
  // Cleared before the checks, so an invalid type, or one without a default, gives an empty text.
  string_clear(out);
  if (!zu_ASSERT_TEXT(camerapropertytype_is_valid(type), "camerapropertytype_is_valid(type)")) return;
  ZU_CAMERACONTEXT_LOCK(ctx, );
  const string_t* value = type == CAMERAPROPERTYTYPE_FocusMode ? &c.options.default_focus_mode
                          : type == CAMERAPROPERTYTYPE_Storage ? &c.options.default_storage
                                                               : nullptr;
  if (value) string_set_n(out, string_cstr(*value), string_length(*value));
}

u32 cameracontext_batch_num(cameracontext_t& ctx) {
  ZU_CAMERACONTEXT_LOCK(ctx, 0);
  // Reading does not use the number up; naming a photo or setting the value moves it.
  return c.next_batch_num;
}

void cameracontext_set_batch_num(cameracontext_t& ctx, u32 value) {
  ZU_CAMERACONTEXT_LOCK(ctx, );
  c.next_batch_num = value;
}

void cameracontext_set_sequence_num(cameracontext_t& ctx, u32 value) {
  ZU_CAMERACONTEXT_LOCK(ctx, );
  c.next_sequence_num = value;
}

bool cameracontext_read_options(cameracontext_t& ctx, const msgdata_t* fields) {
  ZU_CAMERACONTEXT_LOCK(ctx, false);
  return cameraoptions_read(c.options, fields);
}

void cameracontext_set_options(cameracontext_t& ctx, const cameraoptions_t& options) {
  ZU_CAMERACONTEXT_LOCK(ctx, );
  cameraoptions_set(c.options, options);
}

void cameracontext_name_photo(cameracontext_t& ctx, camera_t& camera, const photo_t* previous, photo_t& photo) {
  ZU_CAMERACONTEXT_LOCK(ctx, );
  // With a previous photo the new one shares its session, batch and sequence numbers, and the
  // sequence counter does not advance.
  if (previous) {
    string_set(photo.session_name, previous->session_name);
    photo.session_num = previous->session_num;
    photo.batch_num = previous->batch_num;
    photo.sequence_num = previous->sequence_num;
  } else {
    string_set(photo.session_name, c.options.session_name);
    photo.session_num = c.options.session_num;
    photo.batch_num = camera.batch_num;
    // With the counter at 7 this photo gets 7 and the next one 8.
    photo.sequence_num = c.next_sequence_num++;
  }
  // Keeps the shared number above every batch seen here: camera batch 5 raises 3 to 6 but leaves 9
  // alone.
  if (camera.batch_num >= c.next_batch_num) c.next_batch_num = camera.batch_num + 1;
  zu_ASSERT_TEXT(string_is_empty(photo.barcode), "string_is_empty(photo.barcode)");
  name_with(c, camera, photo, c.options.barcode);
}

void cameracontext_apply_barcode(cameracontext_t& ctx, camera_t& camera, photo_t& photo) {
  ZU_CAMERACONTEXT_LOCK(ctx, );
  if (c.options.reset_sequence_num_on_edit) {
    // This photo takes number 1, so the counter goes on at 2.
    c.next_sequence_num = 2;
    photo.sequence_num = 1;
  }
  if (c.options.reset_batch_num_on_edit) {
    c.next_batch_num = 2;
    // The photo belongs to batch 1, and later photos of this camera are named with batch 2.
    camera.batch_num = 2;
    photo.batch_num = 1;
  }
  zu_ASSERT_TEXT(string_not_empty(photo.barcode), "string_not_empty(photo.barcode)");
  // The photo's barcode becomes the current one, which cameracontext_name_photo uses for the
  // photos that follow.
  string_set(c.options.barcode, photo.barcode);
  // The card of the new barcode, not of the one before it, fills the [Z...] tokens.
  vcard_parse(c.options.barcode_record, c.options.barcode);
  name_with(c, camera, photo, photo.barcode);
}

bool cameracontext_should_scan_barcode(cameracontext_t& ctx, camera_t& camera) {
  ZU_CAMERACONTEXT_LOCK(ctx, false);
  if (!c.options.auto_scan_barcode) return false;
  if (!c.options.filter_barcode_scanning) return true;
  // Setting options does not touch the regex, so a changed filter is noticed here by comparing
  // texts.
  if (string_ne(c.options.barcode_camera_filter, c.filter_text)) compile_filter(c);
  // A filter that failed to compile matches no camera, so nothing is scanned.
  return c.filter_compiled && filter_matches(c, camerametadatarecord_get(camera.metadata).name);
}

void cameracontext_camera_metadata(cameracontext_t& ctx, camera_t& camera, camerametadata_t& out) {
  ZU_CAMERACONTEXT_LOCK(ctx, );
  // Reads the record under the same mutex as the naming and filter calls do.
  camerametadata_copy(out, camerametadatarecord_get(camera.metadata));
}

#undef ZU_CAMERACONTEXT_LOCK

}  // namespace zu
