// Camera, photo, options and metadata fields as another node or an API client may
// send them, read into the records and written back out; and the same bytes as a
// filename expression, whose name must stay inside the photo folder.
#include "fuzz_support.h"
#include "zu/camera/camera.h"
#include "zu/camera/camera_filename.h"
#include "zu/camera/camera_options.h"
#include "zu/camera/camera_photo.h"
#include "zu/camera/camera_photofile.h"

namespace {

using namespace zu;

void read_records(const msgdata_t* fields) {
  camera_t camera;
  camera_init(camera);
  camerametadatarecord_open(camera.metadata, ZU_STR("fuzz|camera|1"));
  u32 flags = 0, values = 0, ranges = 0;
  camera_read(camera, fields, flags, values, ranges);
  if ((ranges & ~values) != 0) abort();
  photo_t photo;
  photo_init(photo);
  photo_read(photo, fields, true);
  cameraoptions_t options;
  cameraoptions_init(options);
  cameraoptions_read(options, fields);

  // Whatever was read writes out again without an assertion.
  msgwriter_t w;
  msgwriter_init(w);
  msgwriter_lock(w);
  msg_t* out = nullptr;
  if (msgwriter_push(w, 2027, MSGDATATYPE_Object) &&
      camera_write(camera, w, CAMERAUPDATEFLAG_All, CAMERAPROPERTYMASK_All, CAMERAPROPERTYMASK_All) &&
      photo_write(photo, w) && cameraoptions_write(options, w, true) && msgwriter_pop(w, &out) &&
      !msg_validate(out))
    abort();
  msgwriter_unlock(w);
  msgwriter_free(w);
  cameraoptions_free(options);
  photo_free(photo);
  camera_free(camera);
}

void evaluate_expression(const uint8_t* data, size_t size) {
  string_t expression, name, made;
  string_init(expression);
  string_init(name);
  string_init(made);
  // Texts never hold a NUL: the expression is the bytes up to the first one.
  size_t n = 0;
  while (n < size && n < 512 && data[n] != 0) n++;
  string_set_n(expression, data, n);
  filenameinputs_t in;
  filenameinputs_init(in);
  in.expression = &expression;
  in.camera_name = &expression;  // outside text in a token's value
  static constexpr string_t kExtension = ZU_STR(".JPG");
  in.extension = &kExtension;
  in.sequence_num = 7;
  filenameexpression_evaluate(name, in);
  if (string_is_empty(name)) abort();
  pathparts_t path;
  pathparts_init(path);
  // Refused or inside: the check itself must hold whatever the expression made.
  if (photo_make_path(ZU_STR("/fuzz/photos"), name, ZU_STR(""), false, made, path) &&
      std::string_view(string_cstr(path.path)).rfind("/fuzz/photos/", 0) != 0)
    abort();
  pathparts_free(path);
  string_free(made);
  string_free(name);
  string_free(expression);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zu::fuzz::checks_begin();
  {
    const zu::msg_t* msg = zu::msg_from_bytes(data, size);
    if (msg && zu::msg_validate(msg) && zu::msg_data(msg)) read_records(zu::msg_data(msg));
    evaluate_expression(data, size);
  }
  zu::fuzz::checks_end();
  return 0;
}
