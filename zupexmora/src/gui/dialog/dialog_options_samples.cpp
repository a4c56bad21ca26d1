#include "gui/dialog/dialog_options_samples.h"

#include "zu/app/app_logic.h"
#include "zu/app/app_qt.h"
#include "zu/camera/camera_filename.h"
#include "zu/camera/camera_metadata.h"

namespace zu {
namespace {

using string_scope = scope_t<string_t, string_init, string_free>;

const string_t& or_sample(const string_t& value, const string_t& sample) {
  return string_is_empty(value) ? sample : value;
}

}  // namespace

QString filename_preview(const QString& expression, const QString& application_name, const appoptions_t& options,
                         gridcamera_t* camera) {
  static const string_t kCameraName = ZU_STR("Nikon D7000"), kSerial = ZU_STR("00123400"),
                        kSession = ZU_STR("session"), kBarcode = ZU_STR("barcode"), kUnique = ZU_STR("unique"),
                        kOriginal = ZU_STR("DSC_0001.JPG"), kExtension = ZU_STR(".jpg");
  string_scope text, application, name, camera_name, group, serial;
  string_from_qstring(text.get(), expression);
  string_from_qstring(application.get(), application_name);
  if (camera) {
    const camerametadata_t& metadata = camerametadatarecord_get(camera->camera.metadata);
    string_set(camera_name.get(), metadata.name);
    string_set(group.get(), metadata.group);
    string_set(serial.get(), camera->camera.serial_number);
  } else {
    string_set(camera_name.get(), kCameraName);
    string_set(serial.get(), kSerial);
  }
  const string_t& barcode = or_sample(options.barcode, kBarcode);
  vcard_t card;
  vcard_init(card);
  vcard_parse(card, barcode);

  filenameinputs_t in;
  filenameinputs_init(in);
  in.expression = &text.get();
  in.application_name = &application.get();
  in.session_name = &or_sample(options.sessionName, kSession);
  in.unique_tag = &or_sample(options.uniqueTag, kUnique);
  in.barcode = &barcode;
  in.barcode_record = &card;
  in.camera_name = &camera_name.get();
  in.serial_number = &serial.get();
  in.group = &group.get();
  in.original_name = &kOriginal;
  in.extension = &kExtension;
  in.session_num = u32(options.sessionNum);
  in.sequence_num = u32(options.sequenceNum);
  in.batch_num = u32(options.batchNum);
  filenameexpression_evaluate(name.get(), in);
  vcard_free(card);
  QString out;
  return qstring_from_string(out, name.get());
}

QString validation_status(const QString& pattern) {
  if (pattern.isEmpty()) return QStringLiteral("Regular expression is empty");
  string_scope text;
  string_from_qstring(text.get(), pattern);
  regex_t compiled;
  if (!filenamevalidation_compile(compiled, text.get())) return QStringLiteral("Regular expression is invalid");
  regfree(&compiled);
  return QStringLiteral("Regular expression is valid");
}

}  // namespace zu
