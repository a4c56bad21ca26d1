// What a Canon body's model says about it: mirrorless or not, and the sensor size
// live view assumes until the camera reports one.
#include "zu/mtp/mtp_canon.h"
#include "zu/mtp/mtp_cameramodel.h"

namespace zu {
namespace {

struct sensorsize_t {
  u32 width;
  u32 height;
};

// Indexed by model, from 1D MarkIII to RP.
constexpr sensorsize_t SENSOR_SIZES[] = {
    {3888, 2592},  // 1D MarkIII
    {5616, 3744},  // 1Ds MarkIII
    {4896, 3264},  // 1D MarkIV
    {5184, 3456},  // 1D C
    {5184, 3456},  // 1D X
    {5184, 3456},  // 1D X MarkII
    {4368, 2912},  // 5D
    {5616, 3744},  // 5D MarkII
    {5760, 3840},  // 5D MarkIII
    {6720, 4480},  // 5D MarkIV
    {8688, 5792},  // 5DS
    {8688, 5792},  // 5DS R
    {5472, 3648},  // 6D
    {6240, 4160},  // 6D MarkII
    {5184, 3456},  // 7D
    {5472, 3648},  // 7D MarkII
    {3888, 2592},  // 40D
    {4752, 3168},  // 50D
    {5184, 3456},  // 60D
    {5184, 3456},  // 60Da
    {5472, 3648},  // 70D
    {6000, 4000},  // 77D
    {6000, 4000},  // 80D
    {6940, 4640},  // 90D
    {5184, 3456},  // 100D
    {6000, 4000},  // 200D
    {6000, 4000},  // 250D
    {3456, 2304},  // 350D
    {3888, 2592},  // 400D
    {4272, 2848},  // 450D
    {4752, 3168},  // 500D
    {5184, 3456},  // 550D
    {5184, 3456},  // 600D
    {5184, 3456},  // 650D
    {5184, 3456},  // 700D
    {6000, 4000},  // 750D
    {6000, 4000},  // 760D
    {6000, 4000},  // 800D
    {6000, 4000},  // 850D
    {3888, 2592},  // 1000D
    {4272, 2848},  // 1100D
    {5184, 3456},  // 1200D
    {5184, 3456},  // 1300D
    {6000, 4000},  // 2000D
    {5184, 3456},  // 4000D
    {6240, 4160},  // M6 MarkII
    {6720, 4480},  // R
    {8192, 5464},  // R3
    {8192, 5464},  // R5
    {5472, 3648},  // R6
    {6940, 4640},  // R7
    {6000, 4000},  // R10
    {6720, 4480},  // Ra
    {6240, 4160},  // RP
};
static_assert(sizeof(SENSOR_SIZES) / sizeof(SENSOR_SIZES[0]) == CAMERAMODEL_RP - CAMERAMODEL_1D_MarkIII + 1);

}  // namespace

bool mtpcanon_sensor_size(u32 model_id, u32& width, u32& height) {
  if (model_id > CAMERAMODEL_RP) return false;
  width = SENSOR_SIZES[model_id - CAMERAMODEL_1D_MarkIII].width;
  height = SENSOR_SIZES[model_id - CAMERAMODEL_1D_MarkIII].height;
  return true;
}

bool mtpcanon_is_mirrorless(u32 model_id) { return model_id >= CAMERAMODEL_M6_MarkII && model_id <= CAMERAMODEL_RP; }

}  // namespace zu
