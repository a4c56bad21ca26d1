// Texts of property values: per property, value -> text, sorted by value.
#include "mtp/mtp_propertyvalue_tables.h"

namespace zu {

namespace {

// WhiteBalance 0x5005: 20 texts
constexpr codename_t kWhiteBalance[] = {
    {1, ZU_STR("Manual")},
    {2, ZU_STR("AUTO")},
    {3, ZU_STR("One Push Auto")},
    {4, ZU_STR("Daylight")},
    {5, ZU_STR("Florescent")},
    {6, ZU_STR("Tungsten")},
    {7, ZU_STR("Flash")},
    {0x8001, ZU_STR("Warm White")},
    {0x8002, ZU_STR("Cool White")},
    {0x8003, ZU_STR("Day White")},
    {0x8004, ZU_STR("Daylight")},
    {0x8010, ZU_STR("Cloudy")},
    {0x8011, ZU_STR("Shade")},
    {0x8012, ZU_STR("Custom Colour Temp")},
    {0x8013, ZU_STR("Preset")},
    {0x8016, ZU_STR("Natural Light")},
    {0x8020, ZU_STR("Custom 1")},
    {0x8021, ZU_STR("Custom 2")},
    {0x8022, ZU_STR("Custom 3")},
    {0x8030, ZU_STR("Underwater Auto")},
};

// FocusMode 0x500A: 7 texts
constexpr codename_t kFocusMode[] = {
    {1, ZU_STR("MF")},
    {2, ZU_STR("AF")},
    {3, ZU_STR("AF Macro")},
    {0x8010, ZU_STR("AF Single")},
    {0x8011, ZU_STR("AF Continuous")},
    {0x8012, ZU_STR("AF Auto")},
    {0x8013, ZU_STR("AF Constant")},
};

// ExposureMeteringMode 0x500B: 5 texts
constexpr codename_t kExposureMeteringMode[] = {
    {1, ZU_STR("Average")},
    {2, ZU_STR("Center Weighted")},
    {3, ZU_STR("Matrix")},
    {4, ZU_STR("Spot")},
    {0x8010, ZU_STR("Highlight Weighted")},
};

// ExposureProgramMode 0x500E: 19 texts
constexpr codename_t kExposureProgramMode[] = {
    {1, ZU_STR("Manual")},
    {2, ZU_STR("Program")},
    {3, ZU_STR("Aperture Priority")},
    {4, ZU_STR("Shutter Priority")},
    {5, ZU_STR("Creative")},
    {6, ZU_STR("Action")},
    {7, ZU_STR("Portrait")},
    {0x8010, ZU_STR("AUTO")},
    {0x8011, ZU_STR("Portrait")},
    {0x8012, ZU_STR("Landscape")},
    {0x8013, ZU_STR("Macro")},
    {0x8014, ZU_STR("Sports")},
    {0x8015, ZU_STR("Night Portrait")},
    {0x8016, ZU_STR("Flash Off")},
    {0x8017, ZU_STR("Child")},
    {0x8018, ZU_STR("SCENE")},
    {0x8019, ZU_STR("EFFECTS")},
    {0x8050, ZU_STR("USER 1")},
    {0x8051, ZU_STR("USER 2")},
};

// StillCaptureMode 0x5013: 10 texts
constexpr codename_t kStillCaptureMode[] = {
    {1, ZU_STR("Single Frame")},
    {2, ZU_STR("Continuous High Speed")},
    {0x8010, ZU_STR("Continuous Low Speed")},
    {0x8011, ZU_STR("Self Timer")},
    {0x8012, ZU_STR("Mirror Up")},
    {0x8014, ZU_STR("Remote")},
    {0x8015, ZU_STR("2s Delayed Remote")},
    {0x8016, ZU_STR("Quiet")},
    {0x8018, ZU_STR("Quiet Continuous")},
    {0x8019, ZU_STR("Continuous High Speed Extended")},
};

// Canon_Aperture 0xD101: 53 texts
constexpr codename_t kCanonAperture[] = {
    {8, ZU_STR("1")},
    {11, ZU_STR("1.1")},
    {12, ZU_STR("1.2")},
    {13, ZU_STR("1.2")},
    {16, ZU_STR("1.4")},
    {19, ZU_STR("1.6")},
    {20, ZU_STR("1.8")},
    {21, ZU_STR("1.8")},
    {24, ZU_STR("2")},
    {27, ZU_STR("2.2")},
    {28, ZU_STR("2.5")},
    {29, ZU_STR("2.5")},
    {32, ZU_STR("2.8")},
    {35, ZU_STR("3.2")},
    {36, ZU_STR("3.5")},
    {37, ZU_STR("3.5")},
    {40, ZU_STR("4")},
    {43, ZU_STR("4.5")},
    {44, ZU_STR("4.5")},
    {45, ZU_STR("5.0")},
    {48, ZU_STR("5.6")},
    {51, ZU_STR("6.3")},
    {52, ZU_STR("6.7")},
    {53, ZU_STR("7.1")},
    {56, ZU_STR("8")},
    {59, ZU_STR("9")},
    {60, ZU_STR("9.5")},
    {61, ZU_STR("10")},
    {64, ZU_STR("11")},
    {67, ZU_STR("13")},
    {68, ZU_STR("13")},
    {69, ZU_STR("14")},
    {72, ZU_STR("16")},
    {75, ZU_STR("18")},
    {76, ZU_STR("19")},
    {77, ZU_STR("20")},
    {80, ZU_STR("22")},
    {83, ZU_STR("25")},
    {84, ZU_STR("27")},
    {85, ZU_STR("29")},
    {88, ZU_STR("32")},
    {91, ZU_STR("36")},
    {92, ZU_STR("38")},
    {93, ZU_STR("40")},
    {96, ZU_STR("45")},
    {99, ZU_STR("51")},
    {100, ZU_STR("54")},
    {101, ZU_STR("57")},
    {104, ZU_STR("64")},
    {107, ZU_STR("72")},
    {108, ZU_STR("76")},
    {109, ZU_STR("80")},
    {112, ZU_STR("91")},
};

// Canon_ShutterSpeed 0xD102: 74 texts
constexpr codename_t kCanonShutterSpeed[] = {
    {12, ZU_STR("Bulb")},
    {16, ZU_STR("30")},
    {19, ZU_STR("25")},
    {20, ZU_STR("20")},
    {21, ZU_STR("20")},
    {24, ZU_STR("15")},
    {27, ZU_STR("13")},
    {28, ZU_STR("10")},
    {29, ZU_STR("10")},
    {32, ZU_STR("8")},
    {35, ZU_STR("6")},
    {36, ZU_STR("6")},
    {37, ZU_STR("5")},
    {40, ZU_STR("4")},
    {43, ZU_STR("3.2")},
    {44, ZU_STR("3")},
    {45, ZU_STR("2.5")},
    {48, ZU_STR("2")},
    {51, ZU_STR("1.6")},
    {52, ZU_STR("1.5")},
    {53, ZU_STR("1.3")},
    {56, ZU_STR("1")},
    {59, ZU_STR("0.8")},
    {60, ZU_STR("0.7")},
    {61, ZU_STR("0.6")},
    {64, ZU_STR("0.5")},
    {67, ZU_STR("0.4")},
    {68, ZU_STR("0.3")},
    {69, ZU_STR("0.3")},
    {72, ZU_STR("1/4")},
    {75, ZU_STR("1/5")},
    {76, ZU_STR("1/6")},
    {77, ZU_STR("1/6")},
    {80, ZU_STR("1/8")},
    {83, ZU_STR("1/10")},
    {84, ZU_STR("1/10")},
    {85, ZU_STR("1/13")},
    {88, ZU_STR("1/15")},
    {91, ZU_STR("1/20")},
    {92, ZU_STR("1/20")},
    {93, ZU_STR("1/25")},
    {96, ZU_STR("1/30")},
    {99, ZU_STR("1/40")},
    {100, ZU_STR("1/45")},
    {101, ZU_STR("1/50")},
    {104, ZU_STR("1/60")},
    {107, ZU_STR("1/80")},
    {108, ZU_STR("1/90")},
    {109, ZU_STR("1/100")},
    {112, ZU_STR("1/125")},
    {115, ZU_STR("1/160")},
    {116, ZU_STR("1/180")},
    {117, ZU_STR("1/200")},
    {120, ZU_STR("1/250")},
    {123, ZU_STR("1/320")},
    {124, ZU_STR("1/350")},
    {125, ZU_STR("1/400")},
    {128, ZU_STR("1/500")},
    {131, ZU_STR("1/640")},
    {132, ZU_STR("1/750")},
    {133, ZU_STR("1/800")},
    {136, ZU_STR("1/1000")},
    {139, ZU_STR("1/1250")},
    {140, ZU_STR("1/1500")},
    {141, ZU_STR("1/1600")},
    {144, ZU_STR("1/2000")},
    {147, ZU_STR("1/2500")},
    {148, ZU_STR("1/3000")},
    {149, ZU_STR("1/3200")},
    {152, ZU_STR("1/4000")},
    {155, ZU_STR("1/5000")},
    {156, ZU_STR("1/6000")},
    {157, ZU_STR("1/6400")},
    {160, ZU_STR("1/8000")},
};

// Canon_ISOSpeed 0xD103: 34 texts
constexpr codename_t kCanonISOSpeed[] = {
    {0, ZU_STR("AUTO")},
    {40, ZU_STR("6")},
    {48, ZU_STR("12")},
    {56, ZU_STR("25")},
    {64, ZU_STR("50")},
    {72, ZU_STR("100")},
    {75, ZU_STR("125")},
    {77, ZU_STR("160")},
    {80, ZU_STR("200")},
    {83, ZU_STR("250")},
    {85, ZU_STR("320")},
    {88, ZU_STR("400")},
    {91, ZU_STR("500")},
    {93, ZU_STR("640")},
    {96, ZU_STR("800")},
    {99, ZU_STR("1000")},
    {101, ZU_STR("1250")},
    {104, ZU_STR("1600")},
    {107, ZU_STR("2000")},
    {109, ZU_STR("2500")},
    {112, ZU_STR("3200")},
    {115, ZU_STR("4000")},
    {117, ZU_STR("5000")},
    {120, ZU_STR("6400")},
    {123, ZU_STR("8000")},
    {125, ZU_STR("10000")},
    {128, ZU_STR("12800")},
    {131, ZU_STR("16000")},
    {133, ZU_STR("20000")},
    {136, ZU_STR("25600")},
    {139, ZU_STR("32000")},
    {141, ZU_STR("40000")},
    {144, ZU_STR("51200")},
    {152, ZU_STR("102400")},
};

// Canon_ExpCompensation 0xD104: 41 texts
constexpr codename_t kCanonExpCompensation[] = {
    {0, ZU_STR("0.0")},
    {3, ZU_STR("0.3")},
    {4, ZU_STR("0.5")},
    {5, ZU_STR("0.7")},
    {8, ZU_STR("1.0")},
    {11, ZU_STR("1.3")},
    {12, ZU_STR("1.5")},
    {13, ZU_STR("1.7")},
    {16, ZU_STR("2.0")},
    {19, ZU_STR("2.3")},
    {20, ZU_STR("2.5")},
    {21, ZU_STR("2.7")},
    {24, ZU_STR("3.0")},
    {27, ZU_STR("3.3")},
    {28, ZU_STR("3.5")},
    {29, ZU_STR("3.7")},
    {32, ZU_STR("4.0")},
    {35, ZU_STR("4.3")},
    {36, ZU_STR("4.5")},
    {37, ZU_STR("4.7")},
    {40, ZU_STR("5.0")},
    {216, ZU_STR("-5.0")},
    {219, ZU_STR("-4.7")},
    {220, ZU_STR("-4.5")},
    {221, ZU_STR("-4.3")},
    {224, ZU_STR("-4.0")},
    {227, ZU_STR("-3.7")},
    {228, ZU_STR("-3.5")},
    {229, ZU_STR("-3.3")},
    {232, ZU_STR("-3.0")},
    {235, ZU_STR("-2.7")},
    {236, ZU_STR("-2.5")},
    {237, ZU_STR("-2.3")},
    {240, ZU_STR("-2.0")},
    {243, ZU_STR("-1.7")},
    {244, ZU_STR("-1.5")},
    {245, ZU_STR("-1.3")},
    {248, ZU_STR("-1.0")},
    {251, ZU_STR("-0.7")},
    {252, ZU_STR("-0.5")},
    {253, ZU_STR("-0.3")},
};

// Canon_AutoExposureMode 0xD105: 52 texts
constexpr codename_t kCanonAutoExposureMode[] = {
    {0, ZU_STR("Program")},
    {1, ZU_STR("Tv")},
    {2, ZU_STR("Av")},
    {3, ZU_STR("Manual")},
    {4, ZU_STR("Bulb")},
    {5, ZU_STR("A_DEP")},
    {6, ZU_STR("DEP")},
    {7, ZU_STR("Custom")},
    {8, ZU_STR("Lock")},
    {9, ZU_STR("Green")},
    {10, ZU_STR("Night Portrait")},
    {11, ZU_STR("Sports")},
    {12, ZU_STR("Portrait")},
    {13, ZU_STR("Landscape")},
    {14, ZU_STR("Closeup")},
    {15, ZU_STR("Flash Off")},
    {19, ZU_STR("Creative Auto")},
    {20, ZU_STR("Movie")},
    {21, ZU_STR("Photo In Movie")},
    {22, ZU_STR("Scene Intelligent Auto")},
    {23, ZU_STR("Night Scenes")},
    {24, ZU_STR("Backlit Scenes")},
    {25, ZU_STR("SCN")},
    {26, ZU_STR("Children")},
    {27, ZU_STR("Food")},
    {28, ZU_STR("Candlelight Portraits")},
    {29, ZU_STR("Creative Filter")},
    {30, ZU_STR("Rough MonoChrome")},
    {31, ZU_STR("Soft Focus")},
    {32, ZU_STR("Toy Camera")},
    {33, ZU_STR("Fisheye")},
    {34, ZU_STR("Water Color")},
    {35, ZU_STR("Miniature")},
    {36, ZU_STR("Hdr Standard")},
    {37, ZU_STR("Hdr Vivid")},
    {38, ZU_STR("Hdr Bold")},
    {39, ZU_STR("Hdr Embossed")},
    {40, ZU_STR("Movie Fantasy")},
    {41, ZU_STR("Movie Old")},
    {42, ZU_STR("Movie Memory")},
    {43, ZU_STR("Movie DirectMono")},
    {44, ZU_STR("Movie Mini")},
    {45, ZU_STR("Panning Assist")},
    {46, ZU_STR("Group Photo")},
    {50, ZU_STR("Myself")},
    {51, ZU_STR("Plus Movie Auto")},
    {52, ZU_STR("Smooth Skin")},
    {53, ZU_STR("Panorama")},
    {54, ZU_STR("Silent")},
    {55, ZU_STR("Flexible")},
    {56, ZU_STR("Oil Painting")},
    {57, ZU_STR("Fireworks")},
};

// Canon_DriveMode 0xD106: 12 texts
constexpr codename_t kCanonDriveMode[] = {
    {0, ZU_STR("Single Frame")},
    {1, ZU_STR("Continuous")},
    {2, ZU_STR("Video")},
    {4, ZU_STR("Continuous High Speed")},
    {5, ZU_STR("Continuous Low Speed")},
    {6, ZU_STR("Quiet")},
    {7, ZU_STR("10s Timer Continuous")},
    {16, ZU_STR("10s Timer")},
    {17, ZU_STR("2s Timer")},
    {18, ZU_STR("Continuous High Speed +")},
    {19, ZU_STR("Silent Single Frame")},
    {20, ZU_STR("Silent Continuous")},
};

// Canon_MeteringMode 0xD107: 4 texts
constexpr codename_t kCanonMeteringMode[] = {
    {1, ZU_STR("Spot")},
    {3, ZU_STR("Evaluative")},
    {4, ZU_STR("Partial")},
    {5, ZU_STR("Center Weighted")},
};

// Canon_FocusMode 0xD108: 4 texts
constexpr codename_t kCanonFocusMode[] = {
    {0, ZU_STR("AF Single")},
    {1, ZU_STR("AF Continuous")},
    {2, ZU_STR("AF Auto")},
    {3, ZU_STR("MF")},
};

// Canon_WhiteBalance 0xD109: 19 texts
constexpr codename_t kCanonWhiteBalance[] = {
    {0, ZU_STR("AUTO")},
    {1, ZU_STR("Daylight")},
    {2, ZU_STR("Cloudy")},
    {3, ZU_STR("Tungsten")},
    {4, ZU_STR("Fluorescent")},
    {5, ZU_STR("Flash")},
    {6, ZU_STR("Manual")},
    {8, ZU_STR("Shade")},
    {9, ZU_STR("Color Temperature")},
    {10, ZU_STR("Custom PC1")},
    {11, ZU_STR("Custom PC2")},
    {12, ZU_STR("Custom PC3")},
    {15, ZU_STR("Manual 2")},
    {16, ZU_STR("Manual 3")},
    {18, ZU_STR("Manual 4")},
    {19, ZU_STR("Manual 5")},
    {20, ZU_STR("Custom PC4")},
    {21, ZU_STR("Custom PC5")},
    {23, ZU_STR("AUTO White Priority")},
};

// Canon_CaptureDestination 0xD11C: 6 texts
constexpr codename_t kCanonCaptureDestination[] = {
    {0, ZU_STR("None")},
    {1, ZU_STR("CFCard")},
    {2, ZU_STR("SDCard")},
    {4, ZU_STR("Disk")},
    {5, ZU_STR("Disk + CFCard")},
    {6, ZU_STR("Disk + SDCard")},
};

// Canon_MirrorUpSetting 0xD13A: 2 texts
constexpr codename_t kCanonMirrorUpSetting[] = {
    {0, ZU_STR("Off")},
    {1, ZU_STR("On")},
};

// Canon_EVFMode 0xD1B1: 2 texts
constexpr codename_t kCanonEVFMode[] = {
    {1, ZU_STR("Live View")},
    {2, ZU_STR("Movie")},
};

// Canon_EVFRecordStatus 0xD1B8: 3 texts
constexpr codename_t kCanonEVFRecordStatus[] = {
    {0, ZU_STR("Prohibited")},
    {3, ZU_STR("Ready")},
    {4, ZU_STR("Recording")},
};

// Canon_MirrorLockupState 0xD1BF: 3 texts
constexpr codename_t kCanonMirrorLockupState[] = {
    {0, ZU_STR("Off")},
    {1, ZU_STR("On")},
    {2, ZU_STR("On + UP")},
};

// Nikon_RecordingMedia 0xD10B: 3 texts
constexpr codename_t kNikonRecordingMedia[] = {
    {0, ZU_STR("Card")},
    {1, ZU_STR("Disk")},
    {2, ZU_STR("Both")},
};

// Properties whose codes are shared by all protocols; mtppropertyvalue_text searches them first.
// Lists mix low values with values from 0x8000 up, and the latter must arrive as positive numbers:
// 0x8010 is found as 32784, but the same 16 bits taken as signed, -32752, would be looked up as
// 0xFFFF8010 and miss. Texts cannot be turned back into values, because several repeat within a
// list: under 0x5005 both 4 and 0x8004 read "Daylight", and under 0x500E both 7 and 0x8011 read
// "Portrait".
constexpr mtppropertytexts_t kStandardProperties[] = {
    {0x5005, codenames_make(kWhiteBalance)},
    {0x500A, codenames_make(kFocusMode)},
    {0x500B, codenames_make(kExposureMeteringMode)},
    {0x500E, codenames_make(kExposureProgramMode)},
    {0x5013, codenames_make(kStillCaptureMode)},
};

// Searched only for the Canon protocol. Aperture, shutter speed, ISO and compensation use codes in
// which 8 steps make one stop: ISO 72 is "100" and 80 is "200", aperture 40 is "4" and 48 is
// "5.6", shutter 56 is "1" and 64 is "0.5". Offsets 3, 4 and 5 within a stop are a third, a half
// and two thirds, so compensation 11 is "1.3", 12 is "1.5" and 13 is "1.7". Special entries sit
// outside the scale, such as ISO 0 for "AUTO" and shutter 12 for "Bulb".
constexpr mtppropertytexts_t kCanonProperties[] = {
    {0xD101, codenames_make(kCanonAperture)},
    {0xD102, codenames_make(kCanonShutterSpeed)},
    {0xD103, codenames_make(kCanonISOSpeed)},
    {0xD104, codenames_make(kCanonExpCompensation)},
    {0xD105, codenames_make(kCanonAutoExposureMode)},
    {0xD106, codenames_make(kCanonDriveMode)},
    {0xD107, codenames_make(kCanonMeteringMode)},
    {0xD108, codenames_make(kCanonFocusMode)},
    {0xD109, codenames_make(kCanonWhiteBalance)},
    {0xD11C, codenames_make(kCanonCaptureDestination)},
    {0xD13A, codenames_make(kCanonMirrorUpSetting)},
    {0xD1B1, codenames_make(kCanonEVFMode)},
    {0xD1B8, codenames_make(kCanonEVFRecordStatus)},
    {0xD1BF, codenames_make(kCanonMirrorLockupState)},
};

// Searched only for the Nikon protocol, after the standard set. With value 1 the code 0xD10B reads
// "Disk"; under Canon the same code has no row, so the number "1" is shown instead.
constexpr mtppropertytexts_t kNikonProperties[] = {
    {0xD10B, codenames_make(kNikonRecordingMedia)},
};

}  // namespace

// The count is written by hand and bounds the loop in mtppropertytextset_find, so it must equal
// the number of rows in kStandardProperties. Here 5 covers indices 0 to 4, the last being 0x5013.
// Too small a count hides the last rows, and their values then show as numbers; too large a count
// reads beyond the array. constinit makes the compiler refuse anything but constant
// initialisation, so the sets are ready even for code that runs during static start-up.
constinit const mtppropertytextset_t mtppropertytexts_standard{kStandardProperties, 5};
// With 14 rows the last index is 13, the row for 0xD1BF; a row added to kCanonProperties needs 15
// here. Negative compensation is listed as an unsigned byte: 216 stands for 216 - 256 = -40, and
// -40 / 8 gives "-5.0", just as 253 stands for -3 and reads "-0.3". The value must therefore come
// in as 216; passed as -40 it finds no text and is printed as "-40". A code between the listed
// steps is also printed raw: compensation 2 shows as "2", although two stops is code 16.
constinit const mtppropertytextset_t mtppropertytexts_canon{kCanonProperties, 14};
// One row, so only index 0 is examined. For Nikon, code 0xD10B with value 2 first misses in the
// five standard rows and is then found here as "Both"; value 3 has no text and ends up as "3". A
// set for a further protocol also needs its own case in mtppropertyvalue_text, since the default
// there returns null.
constinit const mtppropertytextset_t mtppropertytexts_nikon{kNikonProperties, 1};

}  // namespace zu
