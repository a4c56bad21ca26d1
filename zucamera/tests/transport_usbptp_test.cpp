// PTP over USB against a scripted endpoint. Container bytes are written out by
// hand as the still-image class lays them out (little-endian length, type, code,
// transaction id, parameters), not built with the code under test.
#include "zu/transport/transport_usbptp.h"

#include <deque>
#include <vector>

#include "zu/core/core_clock.h"
#include "zu/core/core_log.h"
#include "zu/transport/transport.h"
#include "zu/transport/transport_usberror.h"
#include "ptp_bytes.h"
#include "zu_test.h"

namespace zu::test {
namespace {

using bytes = std::vector<u8>;

// One in-transfer as the device answers it: bytes, or a library error.
struct intransfer_t {
  // On success these bytes are the whole in-transfer; left empty with no error, the entry stands
  // for a zero-length packet.
  bytes data;
  // Non-zero wins over data: bulk_in returns it and copies nothing.
  s32 error = 0;
};

// A scripted device behind the usbpipe_t callbacks. A test queues answers in `in`, runs a command,
// then checks what the callbacks recorded. Commands do not refill the script, so an entry still
// queued afterwards is a transfer the code under test did not ask for.
struct FakePipe {
  std::deque<intransfer_t> in;
  // An empty element is a zero-length packet, which is how the data-out test sees the end of a
  // phase made of whole packets.
  std::vector<bytes> out;
  std::vector<u8> requests;  // class requests, in order
  std::vector<bool> halts_cleared;
  bytes cancel_data;
  s32 out_error = 0;
  // PTP response code put into the status answer: 0x2001 is OK, 0x2019 is Device Busy.
  u16 status = 0x2001;
  s32 reset_error = 0;         // the class Device Reset request's answer
  s32 device_reset_error = 0;  // the port reset's answer
  u32 device_resets = 0;
  std::vector<u64> status_ticks;  // when each status request came

  // The pipe carries `this` as its context and the callbacks cast it back, so the FakePipe must
  // stay at the same address for as long as the pipe is used.
  usbpipe_t pipe(u32 max_packet) {
    return usbpipe_t{this, bulk_out, bulk_in, clear_halt, control, reset_device, max_packet};
  }
  static s32 reset_device(void* ctx) {
    auto& f = *static_cast<FakePipe*>(ctx);
    f.device_resets++;
    return f.device_reset_error;
  }

  // A refused transfer is not recorded, so `out` holds just what the device accepted, with one
  // element per transfer.
  static s32 bulk_out(void* ctx, const u8* data, u32 size) {
    auto& f = *static_cast<FakePipe*>(ctx);
    if (f.out_error) return f.out_error;
    f.out.emplace_back(data, data + size);
    return s32(size);
  }
  static s32 bulk_in(void* ctx, u8* data, u32 size) {
    auto& f = *static_cast<FakePipe*>(ctx);
    // An exhausted script answers like a silent camera. Tests get a timeout by queuing nothing,
    // and a command that reads once too often fails instead of blocking.
    if (f.in.empty()) return USBERROR_Timeout;
    // Copied before the pop, since a reference to the front element would dangle after it. The
    // entry is used up even when it carries an error.
    intransfer_t t = f.in.front();
    f.in.pop_front();
    if (t.error) return t.error;
    // The library refuses more than asked for; never the case in a good script.
    if (t.data.size() > size) return USBERROR_Overflow;
    std::copy(t.data.begin(), t.data.end(), data);
    return s32(t.data.size());
  }
  static s32 clear_halt(void* ctx, bool in) {
    // True is the in endpoint, false the out endpoint.
    static_cast<FakePipe*>(ctx)->halts_cleared.push_back(in);
    return 0;
  }
  // The request is recorded before any answer is chosen, so refused requests show up in `requests`
  // too. Requests without a special answer succeed with the full size, the way a control transfer
  // reports its byte count.
  static s32 control(void* ctx, u8, u8 request, u8* data, u16 size) {
    auto& f = *static_cast<FakePipe*>(ctx);
    f.requests.push_back(request);
    if (request == USBPTP_RequestCancel) f.cancel_data.assign(data, data + size);
    if (request == USBPTP_RequestReset && f.reset_error) return f.reset_error;
    // The status answer is four little-endian bytes: its own length, then the code. For 0x2019
    // that is 04 00 19 20.
    if (request == USBPTP_RequestStatus && size >= 4) {
      f.status_ticks.push_back(clock_ticks());
      data[0] = 4;
      data[1] = 0;
      data[2] = u8(f.status);
      data[3] = u8(f.status >> 8);
      return 4;
    }
    return size;
  }
};

// Little-endian whatever the host's byte order: 20012 is 0x4E2C and becomes 2C 4E 00 00.
bytes le32(u32 v) { return {u8(v), u8(v >> 8), u8(v >> 16), u8(v >> 24)}; }
// Bytes climb by 7 modulo 256. As 7 is odd, the pattern repeats only after 256 bytes, so data
// shifted by a few bytes, such as a header left in the payload, does not compare equal.
bytes filler(size_t n, u8 seed) {
  bytes r(n);
  for (size_t i = 0; i < n; ++i) r[i] = u8(seed + i * 7);
  return r;
}
// Response OK to transaction `tid`: 0C 00 00 00 03 00 01 20 tid.
bytes ok_response(u32 tid) { return bytes_cat({{0x0C, 0, 0, 0, 0x03, 0x00, 0x01, 0x20}, le32(tid)}); }
// Data container header of GetObject (0x1009).
bytes data_header(u32 length, u32 tid) { return bytes_cat({le32(length), {0x02, 0x00, 0x09, 0x10}, le32(tid)}); }

// Joins a fake pipe to a real usbptp_t, buffer, latches and transport. Each test calls start()
// before its first command; table tests call it again for every row, so that one row's transaction
// id does not leak into the next.
class TransportUsbPtpTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    mtpbuffer_init(buf);
    // The latches come before the transport, which is given their address; TearDown goes the other
    // way and frees the transport while they still exist.
    trlatches_init(latches);
    transport_init(t, &latches);
  }
  void TearDown() override {
    transport_free(t);
    trlatches_stop(latches);
    trlatches_free(latches);
    mtpbuffer_free(buf);
    CoreTest::TearDown();
  }
  // `tid` is the id the next command carries, so scripted responses must be built with the same
  // number. Commands then count up from it. It is set after usbptp_init so that the init cannot
  // replace it.
  void start(u32 max_packet, u32 tid = 1) {
    usbptp_init(ptp, fake.pipe(max_packet));
    ptp.transaction_id = tid;
  }
  // Copies the payload without the 12-byte container header, so it compares directly with the data
  // a test put in.
  bytes payload() const {
    const u8* p = mtpbuffer_payload(buf);
    return bytes(p, p + mtpbuffer_payload_size(buf));
  }

  FakePipe fake;
  usbptp_t ptp;
  mtpbuffer_t buf;
  trlatches_t latches;
  transport_t t;
};

TEST_F(TransportUsbPtpTest, ACommandWithoutDataIsOneContainerOutAndOneResponseIn) {
  start(512, 7);
  fake.in.push_back({ok_response(7)});
  // Two parameters make the container 12 + 2 * 4 = 20 bytes, hence the leading 0x14 below. 0x3801
  // goes out as 01 38 00 00.
  const u32 params[] = {0x00010001, 0x3801};
  EXPECT_EQ(usbptp_execute(ptp, t, -1, 0x100E, params, 2), 0x2001u);  // InitiateCapture
  const bytes command = {0x14, 0, 0, 0, 0x01, 0x00, 0x0E, 0x10, 0x07, 0, 0, 0,
                         0x01, 0x00, 0x01, 0x00, 0x01, 0x38, 0, 0};
  ASSERT_EQ(fake.out.size(), 1u);
  EXPECT_EQ(fake.out[0], command);
  // The id moves on once the command is done, so the next response has to carry 8.
  EXPECT_EQ(ptp.transaction_id, 8u);
}

// The payload must come out the same for every split. A phase ends at a short packet or a
// zero-length one; the awkward case is data that exactly fills a transfer, where the zero-length
// packet arrives as a transfer of its own.
TEST_F(TransportUsbPtpTest, DataInArrivesWholeHoweverTheDeviceSplitsIt) {
  struct row_t {
    const char* name;
    u32 max_packet;
    size_t payload;
    std::vector<size_t> transfers;  // container bytes per in-transfer
    bool zlp;                       // a zero-length packet ends the phase
  };
  // The transfer sizes include the 12-byte header. A full first transfer of 16384 bytes therefore
  // holds 16372 of payload, and 20000 bytes of payload split into 16384 + 3628 = 20012. What
  // follows the first transfer comes in chunks of up to 1048576 bytes.
  const row_t rows[] = {
      {"all in one transfer", 512, 100, {112}, false},
      {"a short packet ends the phase", 64, 1000, {1012}, false},
      {"whole packets in a longer transfer end it with the zero-length packet", 512, 1012, {1024}, false},
      {"a transfer filled exactly leaves the zero-length packet apart", 512, 16372, {16384}, true},
      {"beyond the first transfer", 512, 20000, {16384, 3628}, false},
      {"beyond a chunk", 512, 16372 + 1048576 + 100, {16384, 1048576, 100}, false},
  };
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.name);
    start(r.max_packet);
    fake.in.clear();
    fake.out.clear();
    const bytes data = filler(r.payload, u8(r.payload));
    const bytes container = bytes_cat({data_header(u32(12 + r.payload), 1), data});
    size_t at = 0;
    // Cuts the container into the row's transfers; `at` is the offset of the next byte not yet
    // queued.
    for (size_t n : r.transfers) {
      fake.in.push_back({bytes(container.begin() + long(at), container.begin() + long(at + n))});
      at += n;
    }
    // Guards the table itself: transfer sizes that do not add up to the container would test a
    // different case from the one named.
    ASSERT_EQ(at, container.size());
    if (r.zlp) fake.in.push_back({bytes{}});
    fake.in.push_back({ok_response(1)});
    const u32 handle = 0x1234;
    EXPECT_EQ(usbptp_read(ptp, 0x1009, &handle, 1, buf), 0x2001u) << log.dump();
    // buf is not reset between rows, so this also requires the read to replace the previous
    // payload instead of appending to it.
    EXPECT_EQ(payload(), data);
    // The zero-length packet and the response must both be consumed; one left behind would be
    // taken as the answer to the next command.
    EXPECT_TRUE(fake.in.empty());
    ASSERT_EQ(fake.out.size(), 1u);
    EXPECT_EQ(fake.out[0], (bytes{0x10, 0, 0, 0, 0x01, 0, 0x09, 0x10, 0x01, 0, 0, 0, 0x34, 0x12, 0, 0}));
  }
}

TEST_F(TransportUsbPtpTest, DataOutSendsTheHeaderWithTheDataAndEndsWholePacketsWithAZeroLengthPacket) {
  struct row_t {
    size_t payload;
    u32 max_packet;
    bool zlp;
  };
  // What counts is header plus payload: 500 + 12 = 512 and 52 + 12 = 64 are whole packets and need
  // a zero-length one to end the phase. 40000 + 12 leaves 76 bytes after 78 packets of 512, which
  // already end it.
  const row_t rows[] = {{4, 512, false}, {500, 512, true}, {40000, 512, false}, {52, 64, true}};
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.payload);
    start(r.max_packet, 3);
    fake.out.clear();
    fake.in.push_back({ok_response(3)});
    const bytes data = filler(r.payload, 9);
    mtpbuffer_reset(buf);
    for (u8 b : data) ASSERT_TRUE(mtpbuffer_write_uint8(buf, b));
    const u32 prop = 0x5007;
    EXPECT_EQ(usbptp_write(ptp, t, -1, 0x1016, &prop, 1, buf), 0x2001u);  // SetDevicePropValue
    ASSERT_GE(fake.out.size(), 2u);
    bytes sent;
    // Element 0 is the command container. The data transfers after it are joined, so the test does
    // not fix how many of them the data is split into.
    for (size_t i = 1; i < fake.out.size(); ++i) sent.insert(sent.end(), fake.out[i].begin(), fake.out[i].end());
    EXPECT_EQ(sent, bytes_cat({le32(u32(12 + r.payload)), {0x02, 0x00, 0x16, 0x10}, le32(3), data}));
    EXPECT_EQ(fake.out.back().empty(), r.zlp);
    for (size_t i = 1; i + 1 < fake.out.size(); ++i)  // no short packet before the end
      EXPECT_EQ(fake.out[i].size() % r.max_packet, 0u) << i;
  }
}

// When the phase ended at a packet boundary the device goes on to its response, which must be
// read. When the container makes no sense the transaction is cancelled instead. Both cases answer
// 0x2002.
TEST_F(TransportUsbPtpTest, BrokenDataPhasesFailTheCommandButKeepThePipeInStep) {
  struct row_t {
    const char* name;
    std::vector<bytes> transfers;
    const char* logged;
    bool takes_response;  // the phase ended cleanly, only too early
  };
  const bytes data = filler(1000, 1);
  const bytes whole = bytes_cat({data_header(1012, 1), data});
  // 12 + 16372 bytes fill the first transfer exactly, so the phase goes on and the next transfer
  // can be the one that falls short.
  const bytes big_first = bytes_cat({data_header(20012, 1), filler(16372, 4)});
  // The logged counts follow from the transfers: 16372 + 1000 = 17372 payload bytes of 20000, and
  // 100 - 12 = 88 of 1000. The two "shorter than its header" messages give the bytes received, not
  // the length declared.
  const row_t rows[] = {
      {"a short packet before the declared end", {big_first, filler(1000, 5)},
       "USB data phase ended early: 17372 of 20000 bytes", true},
      {"a first transfer ending short", {bytes(whole.begin(), whole.begin() + 100)},
       "USB data phase ended early: 88 of 1000 bytes", true},
      {"more bytes than declared", {bytes_cat({data_header(20, 1), filler(30, 2)})},
       "USB data container longer than declared: 42 bytes of 20", false},
      {"a container shorter than its header", {bytes{0x0C, 0, 0, 0, 0x02}},
       "USB data container shorter than its header: 5 bytes", false},
      {"a declared length below a header", {bytes_cat({le32(4), {0x02, 0, 0x09, 0x10}, le32(1)})},
       "USB data container shorter than its header: 12 bytes", false},
  };
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.name);
    start(512);
    log.clear();
    fake.in.clear();
    for (const bytes& b : r.transfers) fake.in.push_back({b});
    // Without a response in the script, a wrong attempt to read one would get a timeout.
    const bool reads_response = r.takes_response;
    if (reads_response) fake.in.push_back({ok_response(1)});
    fake.requests.clear();
    EXPECT_EQ(usbptp_read(ptp, 0x1009, nullptr, 0, buf), 0x2002u);
    // A container that cannot be read makes the device drop the transaction.
    EXPECT_EQ(!fake.requests.empty() && fake.requests[0] == USBPTP_RequestCancel, !reads_response);
    EXPECT_EQ(log.count(r.logged, LOGLEVEL_Error), 1u) << log.dump();
    EXPECT_TRUE(fake.in.empty());  // a phase that ended early still takes its response
    size_t arrived = 0;
    for (const bytes& b : r.transfers) arrived += b.size();
    EXPECT_LE(mtpbuffer_payload_size(buf), arrived);  // kept only what came, never the declared length
  }
}

// A device that refuses sends its response where the data container was due. The read must
// recognise the container type, hand on the device's own code and leave the payload empty.
TEST_F(TransportUsbPtpTest, ARefusedReadAnswersWithTheDevicesResponse) {
  start(512, 4);
  fake.in.push_back({bytes_cat({{0x0C, 0, 0, 0, 0x03, 0x00, 0x09, 0x20}, le32(4)})});  // Invalid_ObjectHandle
  EXPECT_EQ(usbptp_read(ptp, 0x1009, nullptr, 0, buf), 0x2009u);
  EXPECT_EQ(mtpbuffer_payload_size(buf), 0u);
}

TEST_F(TransportUsbPtpTest, ResponsesOfAnotherTransactionOrKindAreRefused) {
  struct row_t {
    const char* name;
    bytes response;
  };
  // Both rows carry the right transaction id, 5, so the refusal rests on the rest of the header:
  // type 4 is an event and not a response, and a declared length of 0x10 does not match the 12
  // bytes that came.
  const row_t rows[] = {
      {"an event on the bulk pipe", bytes_cat({{0x0C, 0, 0, 0, 0x04, 0x00, 0x02, 0x40}, le32(5)})},
      {"length and bytes disagree", bytes_cat({{0x10, 0, 0, 0, 0x03, 0x00, 0x01, 0x20}, le32(5)})},
  };
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.name);
    start(512, 5);
    log.clear();
    fake.in.push_back({r.response});
    EXPECT_EQ(usbptp_execute(ptp, t, -1, 0x1001, nullptr, 0), 0x2002u);
    EXPECT_EQ(log.lines().size(), 1u) << log.dump();
  }
}

// A response that came after its own transaction gave up on it is passed over,
// so it neither answers this transaction nor puts every later one a step behind.
TEST_F(TransportUsbPtpTest, ResponsesOfEarlierTransactionsAreSkippedToFindOurs) {
  struct row_t {
    const char* name;
    u32 stale;     // responses of earlier transactions before ours
    bool read;     // a data-in transaction
    u32 expected;  // its answer
  };
  const row_t rows[] = {
      {"one late response", 1, false, 0x2001},
      {"one late response before data", 1, true, 0x2001},
      {"as many as are skipped", USBPTP_DrainLimit, false, 0x2001},
      {"more than are skipped", USBPTP_DrainLimit + 1, false, 0x2002},
  };
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.name);
    start(512, 20);
    fake.in.clear();
    log.clear();
    // Ids from 10 upwards stand for transactions that gave up before ours, which is 20.
    for (u32 i = 0; i < r.stale; ++i) fake.in.push_back({ok_response(10 + i)});
    // In the read row the late response sits where data is expected. Its id must be checked before
    // it is taken for a refusal. The container is 12 + 4 = 16 bytes.
    if (r.read) fake.in.push_back({bytes_cat({data_header(16, 20), le32(0xABCD)})});
    fake.in.push_back({ok_response(20)});
    u32 rc = r.read ? usbptp_read(ptp, 0x1009, nullptr, 0, buf) : usbptp_execute(ptp, t, -1, 0x1001, nullptr, 0);
    EXPECT_EQ(rc, r.expected) << log.dump();
    // Shows that the data behind the late response was read, and not just the final response.
    if (r.read) {
      EXPECT_EQ(payload(), le32(0xABCD));
    }
    EXPECT_EQ(log.count("skipping USB response of transaction", LOGLEVEL_Warning),
              std::min(r.stale, USBPTP_DrainLimit));
    // The next transaction is in step again.
    fake.in.clear();
    // The id is 21 even after the row that failed: a command uses up its transaction id whatever
    // its outcome.
    fake.in.push_back({ok_response(21)});
    EXPECT_EQ(usbptp_execute(ptp, t, -1, 0x1001, nullptr, 0), 0x2001u);
  }
}

// A stall is the endpoint refusing one transfer, not a dead camera. The device's status is asked
// for, the halt on the in endpoint is cleared, and the error stays in last_error without counting
// as a hang.
TEST_F(TransportUsbPtpTest, AStallIsClearedAndFailsOnlyThatCommand) {
  start(512);
  fake.in.push_back({{}, USBERROR_Pipe});
  EXPECT_EQ(usbptp_read(ptp, 0x1009, nullptr, 0, buf), 0x2002u);
  EXPECT_EQ(fake.requests, (std::vector<u8>{USBPTP_RequestStatus}));
  EXPECT_EQ(fake.halts_cleared, (std::vector<bool>{true}));
  EXPECT_EQ(ptp.last_error, USBERROR_Pipe);
  EXPECT_FALSE(usbptp_has_hung(ptp.last_error));
  // The next command goes through.
  fake.in.push_back({ok_response(2)});
  // Answered with id 2, since start() began at 1 and the stalled read used that one.
  EXPECT_EQ(usbptp_execute(ptp, t, -1, 0x1001, nullptr, 0), 0x2001u);
}

TEST_F(TransportUsbPtpTest, ARemovalMidTransferMarksTheDeviceGoneAndNothingMoreIsSent) {
  start(512);
  // The first transfer is full and 20012 bytes are declared, so the read has to come back for more
  // and meets the removal there.
  fake.in.push_back({bytes_cat({data_header(20012, 1), filler(16372, 3)})});
  fake.in.push_back({{}, USBERROR_NoDevice});
  EXPECT_EQ(usbptp_read(ptp, 0x1009, nullptr, 0, buf), 0x2002u);
  EXPECT_TRUE(ptp.removed);
  EXPECT_TRUE(usbptp_has_hung(ptp.last_error));
  // Drops the read's own command, so that anything found in `out` below was sent after the
  // removal.
  fake.out.clear();
  EXPECT_EQ(usbptp_execute(ptp, t, -1, 0x1001, nullptr, 0), 0x2002u);
  EXPECT_TRUE(fake.out.empty());
}

// A called-off latch: an execute sends nothing and answers 0x0001; a write
// still sends its data and the end of the phase, and answers what the camera
// does. A released one lets the command go and logs when (held clock: 7 s).
TEST_F(TransportUsbPtpTest, ALatchHoldsAnExecuteWholeAndAWriteOnlyAtTheEndOfItsData) {
  // The second value is the tick clock in nanoseconds: 7'000'000'000 is the 7000000 us expected in
  // the log.
  clock_override_set(0, 7'000'000'000ull);
  const bytes data = filler(600, 3);
  mtpbuffer_reset(buf);
  for (u8 b : data) ASSERT_TRUE(mtpbuffer_write_uint8(buf, b));
  const bytes container = bytes_cat({le32(612), {0x02, 0x00, 0x16, 0x10}, le32(1), data});
  for (bool released : {false, true}) {
    SCOPED_TRACE(released);
    start(512);
    fake.out.clear();
    log.clear();
    // The latch is settled before either command runs, so nothing waits here. Its state lasts over
    // both the execute and the write, which name it by the same 2; tests that use no latch pass
    // -1.
    trlatches_engage(latches, 2);
    released ? trlatches_release(latches, 2) : trlatches_cancel(latches, 2);
    // When the latch is called off nothing is queued, because the execute must answer without
    // touching the pipe.
    if (released) fake.in.push_back({ok_response(1)});
    EXPECT_EQ(usbptp_execute(ptp, t, 2, 0x100E, nullptr, 0),
              released ? 0x2001u : u32(TRANSPORT_ResponseLatchCancelled));
    EXPECT_EQ(fake.out.size(), released ? 1u : 0u);
    // Sets the transaction id back to 1, the one written into `container`.
    start(512);
    fake.out.clear();
    fake.in.push_back({ok_response(1)});
    EXPECT_EQ(usbptp_write(ptp, t, 2, 0x1016, nullptr, 0, buf), 0x2001u);
    // 612 bytes are one packet of 512 and a rest of 100. Holding back just the short rest keeps
    // the phase open until the latch is settled, with the bulk of the data already sent.
    ASSERT_EQ(fake.out.size(), 3u);  // the command, the whole packets, the short end
    EXPECT_EQ(bytes_cat({fake.out[1], fake.out[2]}), container);
    EXPECT_EQ(fake.out[2].size(), 100u);
    // One line from the execute and one from the write.
    EXPECT_EQ(log.count("latch released at 7000000 us", LOGLEVEL_Info), released ? 2u : 0u) << log.dump();
  }
  clock_override_clear();
}

// Parsing decides whether the bytes are a well-formed event; filtering decides whether an event is
// kept. The two answers are checked apart, since an event can be valid and still be dropped.
TEST_F(TransportUsbPtpTest, EventsAreParsedCheckedAndFilteredToThoseThePtpLayerReads) {
  struct row_t {
    bytes container;
    bool parsed;
    bool kept;
    u32 code, param;
  };
  // 0x4005 arrives with parameter 0x10001 but is expected with 0, while 0x4002 and 0xC201 keep
  // theirs. An event sent without a parameter also reads as 0.
  const row_t rows[] = {
      {bytes_cat({{0x10, 0, 0, 0, 4, 0, 0x02, 0x40}, le32(1), le32(0x2A)}), true, true, 0x4002, 0x2A},
      {bytes_cat({{0x10, 0, 0, 0, 4, 0, 0x05, 0x40}, le32(1), le32(0x10001)}), true, true, 0x4005, 0},
      {bytes_cat({{0x0C, 0, 0, 0, 4, 0, 0x0D, 0x40}, le32(1)}), true, true, 0x400D, 0},
      {bytes_cat({{0x0C, 0, 0, 0, 4, 0, 0x06, 0xC2}, le32(1)}), true, true, 0xC206, 0},
      {bytes_cat({{0x10, 0, 0, 0, 4, 0, 0x01, 0xC2}, le32(1), le32(7)}), true, true, 0xC201, 7},
      {bytes_cat({{0x0C, 0, 0, 0, 4, 0, 0x05, 0xC2}, le32(1)}), true, false, 0, 0},
      {bytes_cat({{0x0C, 0, 0, 0, 4, 0, 0x06, 0x40}, le32(1)}), true, false, 0, 0},  // DevicePropChanged
      {bytes_cat({{0x0C, 0, 0, 0, 3, 0, 0x01, 0x20}, le32(1)}), false, false, 0, 0},  // a response
      {bytes_cat({{0x20, 0, 0, 0, 4, 0, 0x02, 0x40}, le32(1)}), false, false, 0, 0},  // shorter than declared
      {bytes{0x0C, 0, 0, 0, 4, 0}, false, false, 0, 0},
  };
  for (const row_t& r : rows) {
    SCOPED_TRACE(testing::PrintToString(r.container));
    mtpevent_t e{};
    ASSERT_EQ(usbptp_event_parse(r.container.data(), u32(r.container.size()), e), r.parsed);
    if (!r.parsed) continue;
    ASSERT_EQ(usbptp_event_filter(e), r.kept);
    if (r.kept) {
      // Compared after the filter has run, so the test does not say which of the two steps clears
      // a parameter.
      EXPECT_EQ(e.code, r.code);
      EXPECT_EQ(e.param, r.param);
    }
  }
}

TEST_F(TransportUsbPtpTest, CancelSendsTheTransactionAndWaitsOutABusyDevice) {
  // The waits between tries are measured on this overridden clock, through the ticks FakePipe
  // notes at each status request.
  clock_override_set(1700000000000000, 1000000000);
  start(512);
  fake.status = 0x2019;
  EXPECT_FALSE(usbptp_cancel(ptp, 9));  // still busy after its tries: not done
  EXPECT_EQ(fake.requests.front(), USBPTP_RequestCancel);
  EXPECT_EQ(fake.cancel_data, (bytes{0x01, 0x40, 0x09, 0, 0, 0}));  // CancelTransaction code, then the id
  // One cancel request, then a status request for each try.
  EXPECT_EQ(fake.requests.size(), 1u + USBPTP_StatusTries);
  // The camera is given time between the tries, not asked again at once.
  ASSERT_EQ(fake.status_ticks.size(), USBPTP_StatusTries);
  for (size_t i = 1; i < fake.status_ticks.size(); ++i)
    EXPECT_GE(fake.status_ticks[i] - fake.status_ticks[i - 1], USBPTP_StatusWaitMs * 1000000ull) << i;
  fake.status_ticks.clear();
  fake.requests.clear();
  // A device that is ready at once ends the polling after a single status request.
  fake.status = 0x2001;
  EXPECT_TRUE(usbptp_cancel(ptp, 9));
  EXPECT_EQ(fake.requests, (std::vector<u8>{USBPTP_RequestCancel, USBPTP_RequestStatus}));
}

// A camera that stops answering is marked hung by the transport and reopened;
// before its handle goes it is reset, or the reopen would find it hung again.
TEST_F(TransportUsbPtpTest, ACommandThatTimesOutLeavesTheCameraToBeResetBeforeItIsClosed) {
  start(512, 9);
  // The command goes out; the response never comes.
  EXPECT_EQ(usbptp_transact(ptp, 0x1001, nullptr, 0, usbphase_t::None, nullptr), TRANSPORT_ResponseGeneralError);
  ASSERT_TRUE(usbptp_has_hung(ptp.last_error));
  EXPECT_TRUE(usbptp_recover(ptp));
  // 0x66 is the class Device Reset request. The fake accepts it, so the port reset is not needed.
  EXPECT_EQ(fake.requests, (std::vector<u8>{0x66}));
  EXPECT_EQ(fake.device_resets, 0u);
  EXPECT_EQ(ptp.transaction_id, 0u);  // the session starts over
  EXPECT_EQ(ptp.last_error, 0);
  EXPECT_TRUE(log.contains("resetting hung USB camera after: -7", LOGLEVEL_Warning));
}

// Recovery tries the class reset first and the port reset only if that is refused. A port reset
// answering NotFound still counts as done, because libusb reports it when the device has to be
// enumerated again. NoDevice during the class reset ends the attempt.
TEST_F(TransportUsbPtpTest, OnlyAHungCameraThatIsStillThereIsReset) {
  struct row_t {
    const char* name;
    s32 last_error;
    bool removed;
    s32 reset_error;
    s32 device_reset_error;
    bool reset;
    std::vector<u8> requests;
    u32 device_resets;
  } rows[] = {
      {"I/O error, class reset taken", USBERROR_IO, false, 0, 0, true, {0x66}, 0},
      {"class reset refused, device reset", USBERROR_Timeout, false, USBERROR_IO, 0, true, {0x66}, 1},
      {"device reset makes it enumerate again", USBERROR_IO, false, USBERROR_IO, USBERROR_NotFound, true, {0x66}, 1},
      {"neither reset works", USBERROR_IO, false, USBERROR_IO, USBERROR_IO, false, {0x66}, 1},
      {"gone during the class reset", USBERROR_Timeout, false, USBERROR_NoDevice, 0, false, {0x66}, 0},
      {"removed", USBERROR_NoDevice, true, 0, 0, false, {}, 0},
      {"a stall is no hang", USBERROR_Pipe, false, 0, 0, false, {}, 0},
      {"no error", 0, false, 0, 0, false, {}, 0},
  };
  for (const row_t& r : rows) {
    fake = FakePipe{};
    fake.reset_error = r.reset_error;
    fake.device_reset_error = r.device_reset_error;
    start(512, 5);
    // The failure is set by hand instead of running a command. `removed` matters on its own:
    // NoDevice counts as hung too, so the flag is what tells a camera that is gone from one worth
    // resetting.
    ptp.last_error = r.last_error;
    ptp.removed = r.removed;
    EXPECT_EQ(usbptp_recover(ptp), r.reset) << r.name;
    EXPECT_EQ(fake.requests, r.requests) << r.name;
    EXPECT_EQ(fake.device_resets, r.device_resets) << r.name;
    // A reset starts a new session, so the count goes back to 0; without one the id stays at 5.
    EXPECT_EQ(ptp.transaction_id, r.reset ? 0u : 5u) << r.name;
  }
}

}  // namespace
}  // namespace zu::test
