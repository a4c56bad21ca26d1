/*
 * Exercises the transport layer against a scripted fake camera, then the driver registry against a
 * table of fake callbacks. Commands, polls and events pass through one transport, and the tests
 * compare its answers with what the script recorded: opens, operations sent and the latch index of
 * commands. The lost, hung and failed flags outlive a close and are cleared by the next open, so
 * several tests go through open, fault, close and reopen. The registry tests drive init, set,
 * start, list, poll, close and free in that order and count the calls that arrive.
 */
#include "zu/transport/transport.h"

#include "transport_fake.h"
#include "zu/core/core_clock.h"
#include "zu/mtp/mtp_codes.h"
#include "zu/transport/transport_drivers.h"
#include "zu_test.h"

namespace zu::test {
namespace {

class TransportTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    clock_override_set(1700000000000000, 1000000000);
    trlatches_init(latches);
    mtpdevice_init(mtp);
    // The transport keeps hold of the latches by address, so they are set up before it and freed
    // after it.
    transport_init(t, &latches);
    fake_standard_camera(script);
    FakeKind::scripts()["cam1"] = &script;
  }
  // Some tests have closed the transport already, so a second close must do no harm. The transport
  // goes before the device and the latches it was given.
  void TearDown() override {
    transport_close(t);
    transport_free(t);
    mtpdevice_clear_updates(mtp);
    mtpdevice_free(mtp);
    trlatches_stop(latches);
    trlatches_free(latches);
    CoreTest::TearDown();
  }
  // The id dies when this returns, while tests read t.id afterwards: the transport has to keep its
  // own copy. The text selects the script registered in SetUp.
  bool open(const std::string& text = "cam1", u32 kind = TRANSPORTTYPE_Test) {
    fake_id_t id(text, kind);
    return transport_open(t, id.id, mtp);
  }
  u32 execute(u32 op = MTPOP_GetStorageIDs) { return transport_execute(0, op, nullptr, 0, &t); }

  FakeKindScope scope;
  FakeScript script;
  trlatches_t latches;
  mtpdevice_t mtp;
  transport_t t;
};

TEST_F(TransportTest, OpenSetsTheDeviceUpThroughTheCallbacks) {
  ASSERT_TRUE(open()) << log.dump();
  EXPECT_TRUE(transport_is_open(t));
  // Opening sends GetDeviceInfo itself, exactly once, and the key below is built from the camera's
  // answer.
  EXPECT_EQ(script.camera.count(MTPOP_GetDeviceInfo), 1u);
  EXPECT_EQ(string_to_std(mtp.camera.key), "Acme Optical|Acme One|123456");
  EXPECT_EQ(string_to_std(t.id.id), "cam1");
}

TEST_F(TransportTest, KindsWithoutAPartNeverOpenAndSetNothingUp) {
  struct row_t {
    const char* name;
    u32 kind;
    bool asserts;
  };
  const row_t rows[] = {{"USB has no part yet", TRANSPORTTYPE_USB, false},
                        {"an unknown kind breaks an invariant", TRANSPORTTYPE_Unknown, true},
                        {"so does a kind past it", 7, true}};
  allow_asserts();
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.name);
    // The assert counter runs on across the rows, so each row compares with the count just before
    // its own open.
    u64 before = asserts();
    EXPECT_FALSE(open("cam1", r.kind));
    EXPECT_FALSE(transport_is_open(t));
    EXPECT_EQ(asserts() > before, r.asserts);
    EXPECT_EQ(t.id.kind, r.kind);  // the id is copied all the same
    transport_close(t);
  }
  EXPECT_EQ(script.opens, 0);
  EXPECT_EQ(script.camera.calls.size(), 0u);
  EXPECT_TRUE(string_is_empty(mtp.camera.key));
}

TEST_F(TransportTest, ClosedLostAndHungTransportsAnswerGeneralErrorWithoutTouchingTheCamera) {
  allow_asserts();
  enum class State { Closed, Lost, Hung };
  // Each round reopens the same transport, which works only because an open clears the flag set in
  // the round before.
  for (State state : {State::Closed, State::Lost, State::Hung}) {
    SCOPED_TRACE(int(state));
    ASSERT_TRUE(open());
    if (state == State::Closed) transport_close(t);
    if (state == State::Lost) transport_set_lost(t);
    if (state == State::Hung) transport_set_hung(t);
    // The open sent commands of its own. Both records are emptied so that anything found in them
    // below came from a call that should have been refused.
    script.camera.clear_calls();
    script.command_latches.clear();
    script.hung_error = true;  // a check that ran would have logged
    transport_push_event(t, 0x4002, 7);
    transport_set_latch(3, &t);

    mtpbuffer_t buffer;
    mtpbuffer_init(buffer);
    EXPECT_EQ(execute(), TRANSPORT_ResponseGeneralError);
    EXPECT_EQ(transport_read(0, MTPOP_GetStorageIDs, nullptr, 0, buffer, &t), TRANSPORT_ResponseGeneralError);
    EXPECT_EQ(transport_write(0, 0x1016, nullptr, 0, buffer, &t), TRANSPORT_ResponseGeneralError);
    mtpbuffer_free(buffer);
    EXPECT_FALSE(transport_has_event(&t));
    // Filled with values first, so that a refused pop which still wrote to the record would show.
    mtpevent_t e{1, 2};
    EXPECT_FALSE(transport_pop_event(e, &t));
    EXPECT_EQ(e.code, 1u);

    EXPECT_EQ(script.camera.calls.size(), 0u);
    EXPECT_TRUE(script.command_latches.empty());
    EXPECT_EQ(t.latch_index, -1);  // the latch was not stored either
    EXPECT_FALSE(log.contains("detected possible hung device"));
    script.hung_error = false;
    if (state != State::Closed) transport_close(t);
  }
}

// Two conditions must meet: a response other than OK and a hung error from the script. With 0x2002
// and no hung error the transport stays usable, while an unsupported operation counts as a failure
// like any other.
TEST_F(TransportTest, TheHungCheckMarksOnlyAFailingCommandWithAHungError) {
  struct row_t {
    const char* name;
    u32 response;
    bool hung_error;
    bool hung;
  };
  const row_t rows[] = {{"OK never hangs, whatever the error", FakeCamera::OK, true, false},
                        {"a failure with a hung error", 0x2002, true, true},
                        {"a failure with another error", 0x2002, false, false},
                        {"an unsupported operation with a hung error", FakeCamera::NOT_SUPPORTED, true, true}};
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.name);
    log.clear();
    ASSERT_TRUE(open());
    script.hung_error = r.hung_error;
    script.camera.answer(0x9001, r.response);
    EXPECT_EQ(execute(0x9001), r.response);
    EXPECT_EQ(transport_has_hung(t), r.hung);
    EXPECT_EQ(log.count("detected possible hung device: cam1", LOGLEVEL_Warning), r.hung ? 1u : 0u);
    // Later commands run on unless the transport hung.
    size_t calls = script.camera.count(0x9001);
    // The count was taken after the first command, so this one adds 1 on a sound transport and 0
    // on a hung one, which refuses it before it reaches the camera.
    execute(0x9001);
    EXPECT_EQ(script.camera.count(0x9001), r.hung ? calls : calls + 1);
    transport_close(t);
    script.hung_error = false;
  }
}

TEST_F(TransportTest, PollBitsFollowTheFlags) {
  ASSERT_TRUE(open());
  script.poll_bits = TRANSPORTPOLL_Removed;
  EXPECT_EQ(transport_poll(t), TRANSPORTPOLL_Removed);  // a sound open transport asks its part
  // From here the script's Removed bit no longer shows: a failed transport answers Broken by
  // itself, without passing on what its part would report.
  transport_set_failed(t);
  EXPECT_EQ(transport_poll(t), TRANSPORTPOLL_Broken);
  transport_close(t);
  EXPECT_EQ(transport_poll(t), TRANSPORTPOLL_Broken);  // still failed while closed

  ASSERT_TRUE(open());  // reopening clears lost, hung and failed
  EXPECT_FALSE(transport_has_failed(t));
  script.poll_bits = 0;
  EXPECT_EQ(transport_poll(t), 0u);
  transport_set_hung(t);
  EXPECT_EQ(transport_poll(t), TRANSPORTPOLL_Broken);
  transport_close(t);
  ASSERT_TRUE(open());
  EXPECT_FALSE(transport_has_hung(t));
  // The flag has to be set before the close, since the close looks at it to decide whether to talk
  // to the camera.
  transport_set_lost(t);
  transport_close(t);
  EXPECT_TRUE(script.last_close_skipped);  // a lost camera is asked nothing at the close
  ASSERT_TRUE(open());
  EXPECT_FALSE(transport_is_lost(t));
  transport_close(t);
  EXPECT_EQ(transport_poll(t), 0u);  // closed and sound
}

TEST_F(TransportTest, EventsPopOldestFirstAndAnEmptyQueueLeavesTheRecordAlone) {
  ASSERT_TRUE(open());
  script.poll_events = {{0x4002, 11}, {0x400D, 0}, {0x4002, 12}};
  // Scripted events enter the queue only through a poll, so nothing is waiting yet.
  EXPECT_FALSE(transport_has_event(&t));
  transport_poll(t);
  EXPECT_TRUE(transport_has_event(&t));
  // Code and parameter are packed into one number: 0x4002 with 11 becomes 0x40020B. Two events
  // share a code, so the parameters 11 and 12 prove the order.
  std::vector<u32> got;
  mtpevent_t e{};
  while (transport_pop_event(e, &t)) got.push_back(e.code << 8 | e.param);
  EXPECT_EQ(got, (std::vector<u32>{0x400200 | 11, 0x400D00, 0x400200 | 12}));
  e = mtpevent_t{5, 6};
  EXPECT_FALSE(transport_pop_event(e, &t));
  EXPECT_EQ(e.code, 5u);
  EXPECT_EQ(e.param, 6u);
}

TEST_F(TransportTest, AnArmedLatchGoesWithTheNextCommandOnly) {
  ASSERT_TRUE(open());
  script.command_latches.clear();
  // Engaged and released before the command is sent, so the latch is already settled and the
  // command goes through.
  trlatches_engage(latches, 4);
  trlatches_release(latches, 4);
  transport_set_latch(4, &t);
  EXPECT_EQ(execute(), FakeCamera::OK);
  // The first command used the latch up, so this one is recorded with -1, meaning no latch.
  EXPECT_EQ(execute(), FakeCamera::OK);
  trlatches_engage(latches, 5);
  trlatches_cancel(latches, 5);
  transport_set_latch(5, &t);
  // The cancelled latch still reaches the command, hence the 5 in the record, but the operation is
  // dropped before the camera sees it.
  EXPECT_EQ(execute(MTPOP_InitiateCapture), TRANSPORT_ResponseLatchCancelled);
  EXPECT_EQ(script.command_latches, (std::vector<s32>{4, -1, 5}));
  EXPECT_EQ(script.camera.count(MTPOP_InitiateCapture), 0u);  // called off: nothing sent
}

class TransportIdTest : public CoreTest {};

// Path and port are left out of the comparison, so a camera plugged in elsewhere keeps its
// identity: the first row differs in both and is still equal. Both directions are checked, as
// equality must be symmetric.
TEST_F(TransportIdTest, IdsAreEqualByKindAndIdTextOnly) {
  struct row_t {
    const char* name;
    u32 kind_a, kind_b;
    const char *id_a, *id_b, *path_b;
    s32 port_b;
    bool eq;
  };
  const row_t rows[] = {{"moved to another port", TRANSPORTTYPE_Test, TRANSPORTTYPE_Test, "test01", "test01", "X", 4, true},
                        {"another kind, same text", TRANSPORTTYPE_USB, TRANSPORTTYPE_Test, "test01", "test01", "", 0, false},
                        {"another text", TRANSPORTTYPE_Test, TRANSPORTTYPE_Test, "test01", "test02", "", 0, false},
                        {"case matters", TRANSPORTTYPE_USB, TRANSPORTTYPE_USB, "usb-1", "USB-1", "", 0, false}};
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.name);
    fake_id_t a(r.id_a, r.kind_a, 1), b(r.id_b, r.kind_b, r.port_b);
    string_set_cstr(b.id.path, r.path_b);
    EXPECT_EQ(transportid_eq(a.id, b.id), r.eq);
    EXPECT_EQ(transportid_eq(b.id, a.id), r.eq);
  }
}

// Drivers ------------------------------------------------------------------------

struct fake_driver_t {
  std::vector<std::string> ids;
  bool list_ok = true;
  u32 bits = 0;
  int starts = 0, closes = 0;
};

// The callbacks are positional: two left null, then start, list, poll and close. Each receives the
// state pointer passed to trdrivers_set, so that state must outlive the registry's use of it.
const trdriverops_t k_fake_driver{
    nullptr,
    nullptr,
    [](void* s) {
      static_cast<fake_driver_t*>(s)->starts++;
      return true;
    },
    [](void* s, array_t<transportid_t>& out) {
      fake_driver_t& d = *static_cast<fake_driver_t*>(s);
      for (const std::string& text : d.ids) {
        fake_id_t id(text);
        // The fake id lasts for one turn of the loop, so its contents go into a separate id. That
        // one is not freed here: it belongs to the array, and the fixture's TearDown frees it.
        transportid_t copy;
        transportid_init(copy);
        transportid_set(copy, id.id);
        array_append(out, copy);
      }
      // The result comes after the ids are appended, so a failing driver can still have listed
      // devices.
      return d.list_ok;
    },
    [](void* s) {
      fake_driver_t& d = *static_cast<fake_driver_t*>(s);
      u32 b = d.bits;
      d.bits = 0;
      return b;
    },
    [](void* s) { static_cast<fake_driver_t*>(s)->closes++; },
};

class TransportDriversTest : public CoreTest {
 protected:
  void TearDown() override {
    for (u64 i = 0; i < array_size(listed); ++i) transportid_free(*array_get(listed, i));
    array_free(listed);
    CoreTest::TearDown();
  }
  std::vector<std::string> listed_ids() const {
    std::vector<std::string> out;
    for (u64 i = 0; i < array_size(listed); ++i) out.push_back(string_to_std(array_get(listed, i)->id));
    return out;
  }
  array_t<transportid_t> listed{};
};

TEST_F(TransportDriversTest, AFailingDriverStillLetsTheOthersListAndFailsTheListing) {
  fake_driver_t usb, test;
  usb.ids = {"usb-a"};
  usb.list_ok = false;  // listed one device, then failed
  test.ids = {"test00", "test01"};
  usb.bits = TRANSPORTPOLL_Removed;
  test.bits = TRANSPORTPOLL_Arrived;
  trdrivers_t drivers;
  trdrivers_init(drivers);
  // Registered in the opposite order to the one the listing gives below, so the order of the list
  // does not depend on registration.
  trdrivers_set(drivers, TRANSPORTTYPE_Test, &k_fake_driver, &test);
  trdrivers_set(drivers, TRANSPORTTYPE_USB, &k_fake_driver, &usb);
  trdrivers_start(drivers);
  EXPECT_EQ(usb.starts + test.starts, 2);

  array_init(listed);
  EXPECT_FALSE(trdrivers_list(drivers, listed));
  EXPECT_EQ(listed_ids(), (std::vector<std::string>{"usb-a", "test00", "test01"}));

  EXPECT_EQ(trdrivers_poll(drivers), TRANSPORTPOLL_Arrived | TRANSPORTPOLL_Removed);
  EXPECT_EQ(trdrivers_poll(drivers), 0u);  // taken and reset

  // The failure is not remembered: the next listing succeeds once the driver does.
  usb.list_ok = true;
  EXPECT_TRUE(trdrivers_list(drivers, listed));
  trdrivers_close(drivers);
  trdrivers_free(drivers);
  EXPECT_EQ(usb.closes + test.closes, 2);
}

TEST_F(TransportDriversTest, KindsWithoutADriverListNothing) {
  trdrivers_t drivers;
  trdrivers_init(drivers);
  trdrivers_start(drivers);
  array_init(listed);
  // Having no drivers counts as success with an empty list, unlike a driver that fails.
  EXPECT_TRUE(trdrivers_list(drivers, listed));
  EXPECT_TRUE(array_is_empty(listed));
  EXPECT_EQ(trdrivers_poll(drivers), 0u);
  trdrivers_close(drivers);
  trdrivers_free(drivers);
}

}  // namespace
}  // namespace zu::test
