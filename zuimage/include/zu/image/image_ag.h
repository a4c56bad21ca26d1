/*
 * Defines the plain u32 values that the image headers use to name pixel layouts, turns, file
 * codecs, resize filters, EXIF fields and anchor sides, and pairs each set with its texts. The
 * sequential enums count up from 0 and end in Unknown, so zeroed memory reads as a real value, not
 * as Unknown.
 */
#pragma once
// The image module's enumerations and bit-flag sets with their name tables, in value order.
#include "zu/core/core_names.h"

namespace zu {

enum pixelformat_t : u32 {
  PIXELFORMAT_RGB_888 = 0,
  PIXELFORMAT_RGBA_8888,
  PIXELFORMAT_ABGR_8888,
  PIXELFORMAT_L_8,
  PIXELFORMAT_Unknown,
};

// Two low bits: rotation in steps of 270 degrees; bit 2: flip.
enum orientation_t : u32 {
  ORIENTATION_None = 0,
  ORIENTATION_Rotate270,
  ORIENTATION_Rotate180,
  ORIENTATION_Rotate90,
  ORIENTATION_FlipY,
  ORIENTATION_InverseTranspose,
  // 6 is 4 + 2: the flip bit plus two steps of 270 degrees, 540 in all, which is a half turn.
  ORIENTATION_FlipX,
  ORIENTATION_Transpose,
  // 8 lies outside the three bits; masked with 7 it would pass for None, so test for it first.
  ORIENTATION_Unknown,
};

enum codec_t : u32 {
  CODEC_JPEG = 0,
  CODEC_PNG,
  CODEC_Raw,
  CODEC_TGA,
  CODEC_TIFF,
  CODEC_Unknown,
};

enum filtermode_t : u32 {
  FILTERMODE_Nearest = 0,
  FILTERMODE_Bilinear,
  FILTERMODE_Lanczos,
  FILTERMODE_Adaptive,
  FILTERMODE_Unknown,
};

enum exiffield_t : u32 {
  EXIFFIELD_Width = 0,
  EXIFFIELD_Height,
  EXIFFIELD_Orientation,
  EXIFFIELD_DateCaptured,
  EXIFFIELD_Aperture,
  EXIFFIELD_ShutterSpeed,
  EXIFFIELD_ISO,
  EXIFFIELD_FocalLength,
  EXIFFIELD_Unknown,
};

// Single bits, to be joined with |: Top and Right give 18.
enum alignment_t : u32 {
  ALIGNMENT_Center = 1,
  ALIGNMENT_Top = 2,
  ALIGNMENT_Left = 4,
  ALIGNMENT_Bottom = 8,
  ALIGNMENT_Right = 16,
};

// Texts pair with members by position, so adding or moving a member means changing its list too.
ZU_ENUM_NAMES(pixelformat, pixelformat_t, ZU_STR("RGB_888"), ZU_STR("RGBA_8888"), ZU_STR("ABGR_8888"),
              ZU_STR("L_8"), ZU_STR("Unknown"))
ZU_ENUM_NAMES(orientation, orientation_t, ZU_STR("None"), ZU_STR("Rotate270"), ZU_STR("Rotate180"),
              ZU_STR("Rotate90"), ZU_STR("FlipY"), ZU_STR("InverseTranspose"), ZU_STR("FlipX"),
              ZU_STR("Transpose"), ZU_STR("Unknown"))
ZU_ENUM_NAMES(codec, codec_t, ZU_STR("JPEG"), ZU_STR("PNG"), ZU_STR("Raw"), ZU_STR("TGA"), ZU_STR("TIFF"),
              ZU_STR("Unknown"))
ZU_ENUM_NAMES(filtermode, filtermode_t, ZU_STR("Nearest"), ZU_STR("Bilinear"), ZU_STR("Lanczos"),
              ZU_STR("Adaptive"), ZU_STR("Unknown"))
ZU_ENUM_NAMES(exiffield, exiffield_t, ZU_STR("Width"), ZU_STR("Height"), ZU_STR("Orientation"),
              ZU_STR("DateCaptured"), ZU_STR("Aperture"), ZU_STR("ShutterSpeed"), ZU_STR("ISO"),
              ZU_STR("FocalLength"), ZU_STR("Unknown"))
ZU_FLAG_NAMES(alignment, 1, ZU_STR("None"), ZU_STR("Center"), ZU_STR("Top"), ZU_STR("Left"), ZU_STR("Bottom"),
              ZU_STR("Right"))

}  // namespace zu
