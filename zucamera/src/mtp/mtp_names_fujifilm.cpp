// Names of the Fujifilm codes, sorted by code.
#include "mtp/mtp_vocabulary.h"

namespace zu {

namespace {

// 7 properties
constexpr codename_t kFujifilmPropertyNames[] = {
    {0xD017, ZU_STR("Fujifilm_ColorTemperature")},
    {0xD018, ZU_STR("Fujifilm_Quality")},
    {0xD201, ZU_STR("Fujifilm_ReleaseMode")},
    {0xD206, ZU_STR("Fujifilm_FocusAreas")},
    {0xD213, ZU_STR("Fujifilm_AELock")},
    {0xD218, ZU_STR("Fujifilm_Aperture")},
    {0xD219, ZU_STR("Fujifilm_ShutterSpeed")},
};

}  // namespace

// The tables are positional: operations, responses, events, object formats, properties. Only
// properties are filled, so other Fujifilm codes get a name from the standard vocabulary or end up
// as "Unknown".
constinit const mtpvocabulary_t mtpvocabulary_fujifilm{
    codenames_t{nullptr, 0},
    codenames_t{nullptr, 0},
    codenames_t{nullptr, 0},
    codenames_t{nullptr, 0},
    codenames_make(kFujifilmPropertyNames),
};

}  // namespace zu
