/*
 * Runs the transport worker on a real second thread and drives it from the test thread, which
 * plays the manager. A test marks the device unavailable and pins it, sends a request carrying
 * that pin, then dispatches messages until the answers arrive. The answer handler passes each
 * answer to the pin table, which gives the device back if the pin is still held. The worker and
 * the test share the slot and the pin table, so the worker has to be joined before either is
 * freed. A second fixture checks the numbering and reference counts of the pin table without a
 * worker.
 */
#include "zu/transport/transport_thread.h"

#include "transport_device_fixture.h"
#include "zu/mtp/mtp_codes.h"

namespace zu::test {
namespace {

constexpr u64 NO_PIN = ~0ull;
constexpr s32 NO_LATCH = -1000;

struct answer_t {
  u16 id;
  bool nack;
  bool has_body;
  u64 pin;  // NO_PIN when it carried none
  bool device_back;  // the pin table took it and gave a device back
};

// A worker on its own thread, and the test thread as the camera thread whose
// manager node takes the answers.
class TransportThreadTest : public TransportDeviceFixture {
 protected:
  void SetUp() override {
    TransportDeviceFixture::SetUp();
    trpins_init(pins);
    msgwriter_init(writer);
    msgnode_init(manager);
    ASSERT_TRUE(msgnode_attach(manager, on_answer, this));
    msgnode_init(slot.node);
    slot.thread = thread_t{nullptr};
    slot.pins = &pins;
    ASSERT_TRUE(thread_start(slot.thread, ZU_STR("zu latch"), trthread_main, &slot));
    // Requests are addressed to slot.node.id, so no test may send before this node is attached.
    ASSERT_TRUE(msgnode_wait_attached(slot.node, 0, TIMEUNIT_Infinite));
    open_connected();
    ops.device = &device;
  }
  void TearDown() override {
    stop_worker();
    msgnode_free(slot.node);
    msgnode_detach(manager);
    msgnode_free(manager);
    msgwriter_free(writer);
    trpins_free(pins);
    TransportDeviceFixture::TearDown();
  }
  void stop_worker() {
    // A test may stop the worker itself and TearDown then calls this again; a null impl means
    // there is no thread left to end or join.
    if (!slot.thread.impl) return;
    msg_send_eom(slot.node.id);
    thread_join(slot.thread, 0, TIMEUNIT_Infinite);
  }
  // Runs on the test thread from within msgchannel_dispatch, so answers needs no lock. The facts
  // are copied out here because the tests look at them only after the dispatch.
  static void on_answer(msgnode_t*, const msg_t* msg, void* ctx) {
    TransportThreadTest& self = *static_cast<TransportThreadTest*>(ctx);
    answer_t a{msg_id(msg), msg_is_nack(msg), msg_data(msg) != nullptr, NO_PIN, false};
    u64 pin = 0;
    if (msgdata_get_u64(msg_data(msg), nullptr, CAMERAFIELD_InternalPinID, pin)) a.pin = pin;
    a.device_back = trpins_answer(self.pins, msg);
    self.answers.push_back(a);
  }
  u64 check_out() {
    trdevice_set_available(device, false);
    return trpins_pin(pins, device);
  }
  // NO_PIN and NO_LATCH leave their field out of the message altogether, which is how the
  // malformed requests are made. A failed pop short-circuits the send, and the writer is unlocked
  // either way.
  bool send(u16 id, u64 pin, s32 latch = NO_LATCH) {
    msgwriter_lock(writer);
    msgwriter_push(writer, id, MSGDATATYPE_Object);
    if (pin != NO_PIN) msgwriter_add_u64(writer, CAMERAFIELD_InternalPinID, pin);
    if (latch != NO_LATCH) msgwriter_add_s32(writer, CAMERAFIELD_CameraLatchIndex, latch);
    msg_t* msg = nullptr;
    bool ok = msgwriter_pop(writer, &msg) && msgnode_send_request(manager, slot.node.id, 0, msg);
    msgwriter_unlock(writer);
    return ok;
  }
  // Pumps the camera thread's messages until `n` answers came (bounded).
  void wait_answers(size_t n, s64 budget_ms = 10000) {
    // The budget counts 5 ms per dispatch rather than measuring time: 10000 allows 2000 rounds, 50
    // allows ten. Running out is not reported, so callers check the size of answers.
    for (s64 spent = 0; answers.size() < n && spent < budget_ms; spent += 5) msgchannel_dispatch(5, TIMEUNIT_Milliseconds);
  }

  trpins_t pins;
  msgwriter_t writer;
  msgnode_t manager;
  trthreadslot_t slot;
  std::vector<answer_t> answers;
};

TEST_F(TransportThreadTest, ADownloadRunsOnTheWorkerWhileCheckedOutAndItsReplyGivesTheDeviceBack) {
  u64 pin = check_out();
  ASSERT_EQ(pin, 1u);
  ASSERT_TRUE(send(TRANSPORTMSG_DownloadInternal, pin));
  wait_answers(1);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_FALSE(answers[0].nack);
  EXPECT_EQ(answers[0].id, TRANSPORTMSG_DownloadInternal);
  EXPECT_EQ(answers[0].pin, pin);
  EXPECT_TRUE(answers[0].device_back);
  EXPECT_EQ(ops.downloads, 1);
  EXPECT_FALSE(ops.ran_while_available);  // the reply came only after the download
  EXPECT_TRUE(trdevice_is_available(device));
  EXPECT_EQ(trpins_count(pins), 0u);
}

TEST_F(TransportThreadTest, FailedRequestsAreAnsweredAndAPinTheyCarryGivesTheDeviceBack) {
  struct row_t {
    const char* name;
    u16 id;
    s64 pin_offset;  // from the real pin; -1: no pin field
    s32 latch;
    bool carries_pin;
    bool device_back;
    bool asserts;
  };
  // Each round leaves the pin table empty, so the real pin is 1 every time and the third row sends
  // 1 + 5 = 6. Its answer carries 6, which matches no entry, and the device stays checked out
  // under pin 1.
  const row_t rows[] = {
      {"a download without its pin", TRANSPORTMSG_DownloadInternal, -1, NO_LATCH, false, false, false},
      {"a latch capture without its index", TRANSPORTMSG_LatchInternal, 0, NO_LATCH, true, true, false},
      {"a pin nobody holds", TRANSPORTMSG_DownloadInternal, 5, NO_LATCH, true, false, false},
      {"a message id the worker does not serve", 1007, 0, NO_LATCH, true, true, true},
  };
  allow_asserts();
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.name);
    answers.clear();
    // The assert count keeps growing across rows, so each row compares against its own starting
    // value.
    u64 before = asserts();
    u64 pin = check_out();
    u64 sent = r.pin_offset < 0 ? NO_PIN : pin + u64(r.pin_offset);
    ASSERT_TRUE(send(r.id, sent, r.latch));
    wait_answers(1);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0].nack);
    EXPECT_EQ(answers[0].has_body, r.carries_pin);
    EXPECT_EQ(answers[0].pin, r.carries_pin ? sent : NO_PIN);
    EXPECT_EQ(answers[0].device_back, r.device_back);
    EXPECT_EQ(trdevice_is_available(device), r.device_back);
    EXPECT_EQ(asserts() > before, r.asserts);
    EXPECT_EQ(ops.downloads + ops.captures, 0);  // nothing touched the camera
    if (!r.device_back) {  // as the manager would at its stop
      trdevice_t back;
      trdevice_init(back);
      // Uses the real pin, not the one sent. Without this the entry would survive into the next
      // row, and the device would still be unavailable there.
      ASSERT_TRUE(trpins_unpin(pins, pin, back));
      trdevice_set_available(back, true);
      trdevice_release(back);
    }
  }
}

TEST_F(TransportThreadTest, ALatchCaptureFiresOnlyWhenItsLatchIsReleased) {
  struct row_t {
    const char* name;
    bool release;
  };
  for (const row_t r : {row_t{"released", true}, row_t{"called off", false}}) {
    SCOPED_TRACE(r.name);
    answers.clear();
    // Both records accumulate, so without clearing them the second round would still see the first
    // round's capture and latch.
    script.camera.clear_calls();
    script.command_latches.clear();
    ASSERT_TRUE(trlatches_engage(latches, 2));
    u64 pin = check_out();
    ASSERT_TRUE(send(TRANSPORTMSG_LatchInternal, pin, 2));
    wait_answers(1, 50);
    EXPECT_TRUE(answers.empty());  // held on the latch
    if (r.release)
      trlatches_release_all(latches, 0);
    else
      trlatches_cancel_all(latches);
    wait_answers(1);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].nack);  // a capture that was called off is no failed request
    EXPECT_TRUE(answers[0].device_back);
    // The latch index is recorded in both rounds, but InitiateCapture reaches the camera only in
    // the released one.
    EXPECT_EQ(script.command_latches, (std::vector<s32>{2}));
    EXPECT_EQ(script.camera.count(MTPOP_InitiateCapture), r.release ? 1u : 0u);
  }
}

TEST_F(TransportThreadTest, RequestsQueuedBeforeTheEndMarkerAreServedFirst) {
  u64 pin = check_out();
  ASSERT_TRUE(send(TRANSPORTMSG_DownloadInternal, pin));
  ASSERT_TRUE(send(TRANSPORTMSG_DownloadInternal, pin));
  // The end marker is queued behind both downloads, and the join returns once the worker is done.
  // No answer has been dispatched by then, so the pin is still in the table during both downloads;
  // only wait_answers below takes it back, with the first answer.
  stop_worker();
  EXPECT_FALSE(msgnode_id_is_attached(slot.node.id));
  EXPECT_EQ(ops.downloads, 2);
  wait_answers(2);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_TRUE(answers[0].device_back);
  EXPECT_FALSE(answers[1].device_back);  // the pin was already taken back
  EXPECT_TRUE(trdevice_is_available(device));
}

}  // namespace
}  // namespace zu::test

namespace zu::test {
namespace {

class TransportPinsTest : public TransportDeviceFixture {};

TEST_F(TransportPinsTest, PinsStartAtOneAndTheTableShrinksOnceTheLastIsTakenBack) {
  trpins_t pins;
  trpins_init(pins);
  fake_id_t id("cam1");
  ASSERT_TRUE(trdevice_open(device, id.id, host));
  trdevice_t out;
  trdevice_init(out);
  EXPECT_FALSE(trpins_pinned(pins, 0, out));
  EXPECT_EQ(trpins_pin(pins, device), 1u);
  EXPECT_EQ(trpins_pin(pins, device), 2u);
  EXPECT_TRUE(trpins_unpin(pins, 1, out));
  EXPECT_EQ(out.record, device.record);
  EXPECT_FALSE(trpins_unpin(pins, 1, out));  // taken back already
  EXPECT_EQ(trpins_pin(pins, device), 3u);   // a hole below the last pin is not reused
  // Looking up a pin does not take it back: pin 2 can still be unpinned below.
  EXPECT_TRUE(trpins_pinned(pins, 2, out));
  EXPECT_FALSE(trpins_pinned(pins, 4, out));
  EXPECT_TRUE(trpins_unpin(pins, 3, out));
  // Taking back 3 leaves 2 as the last held pin; taking back 2 empties the table, so numbering
  // restarts at 1 instead of going on to 4.
  EXPECT_TRUE(trpins_unpin(pins, 2, out));
  EXPECT_EQ(trpins_count(pins), 0u);
  EXPECT_EQ(trpins_pin(pins, device), 1u);  // trailing empty slots went away
  EXPECT_EQ(memory_refcount(device.record), 3u);  // ours, out's, the pin's
  // Freeing the table drops the reference of the pin still in it and the release drops out's,
  // which brings the count from 3 to 1.
  trpins_free(pins);
  trdevice_release(out);
  EXPECT_EQ(memory_refcount(device.record), 1u);
}

}  // namespace
}  // namespace zu::test
