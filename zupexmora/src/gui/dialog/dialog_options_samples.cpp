/*
 * Works out both texts from what is typed in the dialog, without storing anything. The preview
 * fills a filenameinputs_t with pointers to live values or sample words and runs the expression on
 * it; the status compiles the pattern and throws the result away.
 */
#include "gui/dialog/dialog_options_samples.h"

#include "gui/model/model_text.h"
#include "zu/app/app_logic.h"
#include "zu/camera/camera_filename.h"
#include "zu/camera/camera_metadata.h"

namespace zu {
namespace {

// Returns a reference to one of its arguments, so both must outlive the use of the result.
const string_t& or_sample(const string_t& value, const string_t& sample) {
  return string_is_empty(value) ? sample : value;
}

}  // namespace

QString filename_preview(const QString& expression, const QString& application_name, const appoptions_t& options,
                         gridcamera_t* camera) {
  // The inputs take these by address, so they need to be objects with a lifetime, not literals at
  // the point of use.
  static const string_t kCameraName = ZU_STR("Nikon D7000"), kSerial = ZU_STR("00123400"),
                        kSession = ZU_STR("session"), kBarcode = ZU_STR("barcode"), kUnique = ZU_STR("unique"),
                        kOriginal = ZU_STR("DSC_0001.JPG"), kExtension = ZU_STR(".jpg");
  const scopedtext_t text(expression), application(application_name);
  filenameinputs_t in;
  filenameinputs_init(in);
  in.expression = &text.s;
  in.application_name = &application.s;
  in.camera_name = &kCameraName;
  in.serial_number = &kSerial;
  // Without a camera the group stays as filenameinputs_init left it.
  if (camera) {
    const camerametadata_t& metadata = camerametadatarecord_get(camera->camera.metadata);
    in.camera_name = &metadata.name;
    in.group = &metadata.group;
    in.serial_number = &camera->camera.serial_number;
  }
  in.session_name = &or_sample(options.sessionName, kSession);
  in.unique_tag = &or_sample(options.uniqueTag, kUnique);
  in.barcode = &or_sample(options.barcode, kBarcode);
  vcard_t card;
  vcard_init(card);
  // Parsed after the fallback, so with an empty barcode option the card comes from the sample
  // word.
  vcard_parse(card, *in.barcode);
  in.barcode_record = &card;
  in.original_name = &kOriginal;
  in.extension = &kExtension;
  in.session_num = u32(options.sessionNum);
  in.sequence_num = u32(options.sequenceNum);
  in.batch_num = u32(options.batchNum);
  string_t name;
  string_init(name);
  filenameexpression_evaluate(name, in);
  const QString out = qtext(name);
  string_free(name);
  vcard_free(card);
  return out;
}

QString validation_status(const QString& pattern) {
  if (pattern.isEmpty()) return QStringLiteral("Regular expression is empty");
  const scopedtext_t text(pattern);
  regex_t compiled;
  if (!filenamevalidation_compile(compiled, text)) return QStringLiteral("Regular expression is invalid");
  // Only a pattern that compiled has anything to free.
  regfree(&compiled);
  return QStringLiteral("Regular expression is valid");
}

}  // namespace zu
