#pragma once
// What the options dialog shows beside its fields, as plain functions: the
// filename an expression gives on sample values, and whether a validation
// pattern compiles.
#include <QString>

#include "zu/app/app_options.h"

namespace zu {

// The expression evaluated for a sample photo "DSC_0001.JPG" of type ".jpg" from
// `camera` (null: a made-up camera), named with the options' session name, unique
// tag and barcode (sample words where they are empty), their numbers, and the
// application name as typed. Date and time are the clock's.
QString filename_preview(const QString& expression, const QString& application_name, const appoptions_t& options,
                         gridcamera_t* camera);

// "Regular expression is empty", "... is valid" or "... is invalid", judged by
// the compiler the logic matches saved photo names with.
QString validation_status(const QString& pattern);

}  // namespace zu
