#include "zu/transport/transport_usb.h"

#include "zu/core/core_log.h"
#include "zu_test.h"

namespace zu::test {
namespace {

class TransportUsbTest : public CoreTest {};

TEST_F(TransportUsbTest, CamerasBelowOneRootShareAPortGroupNumberedInOrderOfFirstAppearance) {
  struct row_t {
    const char* path;
    s32 port;
  };
  const row_t rows[] = {
      {"USBROOT(3)#USB(1)#USB(2)", 0},
      {"USBROOT(3)#USB(4)", 0},  // another tail below the same root
      {"USBROOT(1)#USB(2)", 1},  // another host controller
      {"USBROOT(3)#USB(1)#USB(3)", 0},
      {"USBROOT(2)", -1},  // no USB hop: no group, and no root taken
      {"USBROOT(2)#USB(7)", 2},
  };
  std::vector<std::string> roots;
  for (const row_t& r : rows) EXPECT_EQ(usbport_index(roots, r.path), r.port) << r.path;
  EXPECT_EQ(roots, (std::vector<std::string>{"USBROOT(3)", "USBROOT(1)", "USBROOT(2)"}));
}

// CI has no camera and may have no USB at all: the driver then starts, lists
// successfully and says nothing alarming.
TEST_F(TransportUsbTest, TheDriverStartsListsAndPollsQuietlyWithoutCameras) {
  const transportkind_t* before = transportkind_get(TRANSPORTTYPE_USB);
  const trdriverops_t* ops = trdriver_usb();
  void* state = ops->create();
  ops->start(state);
  array_t<transportid_t> ids;
  array_init(ids);
  EXPECT_TRUE(ops->list(state, ids));
  for (transportid_t* id = array_begin(ids); id != array_end(ids); ++id) {
    EXPECT_EQ(id->kind, u32(TRANSPORTTYPE_USB));
    transportid_free(*id);
  }
  ops->poll(state);
  ops->close(state);
  ops->destroy(state);
  array_free(ids);
  EXPECT_EQ(log.count("", LOGLEVEL_Error) + log.count("", LOGLEVEL_Warning), 0u) << log.dump();
  EXPECT_EQ(transportkind_get(TRANSPORTTYPE_USB), transportkind_usb());  // the start installed the kind
  transportkind_set(TRANSPORTTYPE_USB, before);
}

}  // namespace
}  // namespace zu::test
