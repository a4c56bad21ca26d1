/*
 * Gives the other core headers small u32 codes to pass around, and pairs those codes with
 * printable names. Enumerations that count up from 0 select one value, while the flag sets give
 * each option its own bit so that options can be ORed together. The name tables carry no numbers
 * of their own for the entries: a name belongs to a value purely by its position. An enumerator
 * that is added, removed or moved therefore needs the same change in its table. Some tables
 * describe values declared in other headers, such as the buffer storage kinds and flags.
 */
#pragma once
// The core's enumerations and bit-flag sets with their name tables, in value order.
#include "zu/core/core_buffer.h"
#include "zu/core/core_memory.h"
#include "zu/core/core_names.h"

namespace zu {

enum msgtype_t : u32 { MSGTYPE_Request = 0, MSGTYPE_Reply = 1, MSGTYPE_Event = 2, MSGTYPE_Unknown = 3 };
// Only Bool is given a number and the rest count up from it, so Str is 6 and Unknown is 11. A type
// inserted in the middle renumbers everything after it.
enum msgdatatype_t : u32 {
  MSGDATATYPE_Bool = 0, MSGDATATYPE_S32, MSGDATATYPE_U32, MSGDATATYPE_S64, MSGDATATYPE_U64,
  MSGDATATYPE_F32, MSGDATATYPE_Str, MSGDATATYPE_AStr, MSGDATATYPE_Raw, MSGDATATYPE_Object,
  MSGDATATYPE_Array, MSGDATATYPE_Unknown,
};
// Separate bits, so a message can carry both: 1 | 2 = 3.
enum msgflag_t : u32 { MSGFLAG_Nack = 1, MSGFLAG_TransportLayer = 2 };
// Three reserved values put Slot0 at 4 here, whereas in resourceslot_t it is 5, so slot numbers
// can't be swapped between the two.
enum recordslot_t : u32 {
  RECORDSLOT_Config = 0, RECORDSLOT_Reserved0, RECORDSLOT_Reserved1, RECORDSLOT_Reserved2,
  RECORDSLOT_Slot0, RECORDSLOT_Slot1, RECORDSLOT_Slot2, RECORDSLOT_Slot3,
};
enum resourceslot_t : u32 {
  RESOURCESLOT_File = 0, RESOURCESLOT_Image, RESOURCESLOT_EXIF, RESOURCESLOT_Histogram,
  RESOURCESLOT_Reserved0, RESOURCESLOT_Slot0, RESOURCESLOT_Slot1, RESOURCESLOT_Slot2, RESOURCESLOT_Slot3,
};
// Zero (7) and Infinite (8) are special values rather than lengths of time, so the amount passed
// with them doesn't matter.
enum timeunit_t : u32 {
  TIMEUNIT_Ticks = 0, TIMEUNIT_Microseconds, TIMEUNIT_Milliseconds, TIMEUNIT_Seconds, TIMEUNIT_Minutes,
  TIMEUNIT_Hours, TIMEUNIT_Days, TIMEUNIT_Zero, TIMEUNIT_Infinite,
};
enum folder_t : u32 {
  FOLDER_Home = 0, FOLDER_Exe, FOLDER_Temp, FOLDER_Current, FOLDER_AppData, FOLDER_AppBundle,
  FOLDER_AppResource, FOLDER_ProgramFiles,
};
// The bits start at 4, and the channelflag name table is given that same 4 as its start.
// bufferflag_t uses 4, 8 and 16 for other meanings, and since both sets travel as plain u32 the
// compiler won't catch a mix-up.
enum channelflag_t : u32 {
  CHANNELFLAG_DoNotWait = 4, CHANNELFLAG_DoNotCompete = 8, CHANNELFLAG_DisableWriteLock = 16,
  CHANNELFLAG_DisableLogging = 32,
};
// ORing these yields a plain integer rather than a fileflag_t, which suits the u32 flags
// parameters of the file functions: Write | CreateDir is 2 | 64 = 66.
enum fileflag_t : u32 {
  FILEFLAG_None = 0, FILEFLAG_Read = 1, FILEFLAG_Write = 2, FILEFLAG_Append = 4, FILEFLAG_SafeSave = 8,
  FILEFLAG_TextTerminator = 16, FILEFLAG_UTF8Bom = 32, FILEFLAG_CreateDir = 64,
};

// In msgtype, msgdatatype and bufferstorage the last name, Unknown, matches a real enumerator; in
// recordslot, resourceslot, timeunit and folder it stands one past the last value, as at 8 for
// recordslot.
ZU_ENUM_NAMES(msgtype, msgtype_t, ZU_STR("Request"), ZU_STR("Reply"), ZU_STR("Event"), ZU_STR("Unknown"))
ZU_ENUM_NAMES(msgdatatype, msgdatatype_t, ZU_STR("Bool"), ZU_STR("S32"), ZU_STR("U32"), ZU_STR("S64"),
              ZU_STR("U64"), ZU_STR("F32"), ZU_STR("Str"), ZU_STR("AStr"), ZU_STR("Raw"), ZU_STR("Object"),
              ZU_STR("Array"), ZU_STR("Unknown"))
ZU_ENUM_NAMES(recordslot, recordslot_t, ZU_STR("Config"), ZU_STR("Reserved0"), ZU_STR("Reserved1"),
              ZU_STR("Reserved2"), ZU_STR("Slot0"), ZU_STR("Slot1"), ZU_STR("Slot2"), ZU_STR("Slot3"),
              ZU_STR("Unknown"))
ZU_ENUM_NAMES(resourceslot, resourceslot_t, ZU_STR("File"), ZU_STR("Image"), ZU_STR("EXIF"),
              ZU_STR("Histogram"), ZU_STR("Reserved0"), ZU_STR("Slot0"), ZU_STR("Slot1"), ZU_STR("Slot2"),
              ZU_STR("Slot3"), ZU_STR("Unknown"))
ZU_ENUM_NAMES(contextslot, u32, ZU_STR("Database"), ZU_STR("Reserved0"), ZU_STR("Reserved1"),
              ZU_STR("Reserved2"), ZU_STR("Slot0"), ZU_STR("Slot1"), ZU_STR("Slot2"), ZU_STR("Slot3"),
              ZU_STR("Unknown"))
ZU_ENUM_NAMES(tlsslot, u32, ZU_STR("Database"), ZU_STR("ImageCodec"), ZU_STR("PixelEngine"),
              ZU_STR("Reserved0"), ZU_STR("Slot0"), ZU_STR("Slot1"), ZU_STR("Slot2"), ZU_STR("Slot3"),
              ZU_STR("Unknown"))
ZU_ENUM_NAMES(logcategory, u32, ZU_STR("App"), ZU_STR("Camera"), ZU_STR("Database"), ZU_STR("Example"),
              ZU_STR("Font"), ZU_STR("General"), ZU_STR("Graphics"), ZU_STR("Image"), ZU_STR("Message"),
              ZU_STR("Network"), ZU_STR("Script"), ZU_STR("Test"), ZU_STR("Unknown"))
ZU_ENUM_NAMES(bufferstorage, bufferstorage_t, ZU_STR("ConstReference"), ZU_STR("StaticData"),
              ZU_STR("DynamicAllocation"), ZU_STR("Unknown"))
ZU_ENUM_NAMES(timeunit, timeunit_t, ZU_STR("Ticks"), ZU_STR("Microseconds"), ZU_STR("Milliseconds"),
              ZU_STR("Seconds"), ZU_STR("Minutes"), ZU_STR("Hours"), ZU_STR("Days"), ZU_STR("Zero"),
              ZU_STR("Infinite"), ZU_STR("Unknown"))
ZU_ENUM_NAMES(folder, folder_t, ZU_STR("Home"), ZU_STR("Exe"), ZU_STR("Temp"), ZU_STR("Current"),
              ZU_STR("AppData"), ZU_STR("AppBundle"), ZU_STR("AppResource"), ZU_STR("ProgramFiles"),
              ZU_STR("Unknown"))

ZU_FLAG_NAMES(loglevel, 1, ZU_STR("None"), ZU_STR("Info"), ZU_STR("Perf"), ZU_STR("Debug"), ZU_STR("Error"),
              ZU_STR("Trace"), ZU_STR("Warning"), ZU_STR("Verbose"))
ZU_FLAG_NAMES(msgflag, 1, ZU_STR("None"), ZU_STR("Nack"), ZU_STR("TransportLayer"))
ZU_FLAG_NAMES(memoryflag, 1, ZU_STR("None"), ZU_STR("DoNotTrack"), ZU_STR("ZeroClear"))
ZU_FLAG_NAMES(bufferflag, 4, ZU_STR("None"), ZU_STR("DoNotShare"), ZU_STR("AutoResize"), ZU_STR("FreeOnClear"))
ZU_FLAG_NAMES(channelflag, 4, ZU_STR("None"), ZU_STR("DoNotWait"), ZU_STR("DoNotCompete"),
              ZU_STR("DisableWriteLock"), ZU_STR("DisableLogging"))
ZU_FLAG_NAMES(fileflag, 1, ZU_STR("None"), ZU_STR("Read"), ZU_STR("Write"), ZU_STR("Append"), ZU_STR("SafeSave"),
              ZU_STR("TextTerminator"), ZU_STR("UTF8Bom"), ZU_STR("CreateDir"))

}  // namespace zu
