/*
 * Drives one transport device over the scripted camera cam1 and checks what reaches the camera,
 * the PTP operations and the owner. Tests open and connect the device through the fixture, then
 * change its availability or the state of its transport and queue numbered tasks. A call to
 * publish() polls the device and copies the answered numbers into completed and failed, while
 * ops.journal records in order what the PTP operations were asked. Task numbers are distinct
 * within a test, so each answer can be traced to its request.
 */
#include "zu/transport/transport_device.h"

#include "transport_device_fixture.h"
#include "zu/mtp/mtp_codes.h"

namespace zu::test {
namespace {

class TransportDeviceTest : public TransportDeviceFixture {
 protected:
  // The device gets the address of the returned object through as_mtp and may read it at a later
  // poll, so tests keep it in a local that outlives the queued work.
  fakeobject_t photo(const char* key, bool saved) {
    fakeobject_t o{};
    string_init_const(o.key, key);
    o.saved = saved;
    return o;
  }
};

TEST_F(TransportDeviceTest, OpenAndCloseLogTheirOutcome) {
  open_connected();
  EXPECT_TRUE(log.contains("123456] transport opened: cam1", LOGLEVEL_Info));
  // The scripted serial is 000123456; the key and the log prefix both carry it without the leading
  // zeros.
  EXPECT_EQ(string_to_std(trdevice_key(device)), "Acme Optical|Acme One|123456");
  trdevice_close(device);
  EXPECT_EQ(trdevice_mtp(device).camera.status, CAMERASTATUS_Disconnected);  // a present camera is disconnected
  EXPECT_TRUE(log.contains("123456] transport closed (disconnected): cam1", LOGLEVEL_Info));

  trdevice_t other;
  trdevice_init(other);
  // No script is registered under this id, so the open of the fake kind returns false.
  fake_id_t missing("nothing");
  EXPECT_FALSE(trdevice_open(other, missing.id, host));
  EXPECT_TRUE(log.contains("failed to open transport: nothing", LOGLEVEL_Error));
  ASSERT_TRUE(trdevice_is_valid(other));  // left for the caller to close and drop
  // The fixture's TearDown only knows its own device, so this one has to be closed and released
  // here.
  trdevice_close(other);
  trdevice_release(other);
}

TEST_F(TransportDeviceTest, ALostCameraIsToldNothingWhenClosed) {
  open_connected();
  // Marking the device lost has to come before the close: it is what turns the disconnect seen in
  // the previous test into a close that skips the camera.
  trdevice_set_lost(device);
  trdevice_close(device);
  // open_connected() cleared the call list after connecting, so zero means the close sent no
  // command.
  EXPECT_EQ(script.camera.calls.size(), 0u);
  EXPECT_TRUE(script.last_close_skipped);
  EXPECT_TRUE(log.contains("transport closed (lost): cam1"));
  EXPECT_EQ(trdevice_mtp(device).camera.status, CAMERASTATUS_Lost);
}

TEST_F(TransportDeviceTest, WorkForACheckedOutDeviceWaitsAndRunsUrgentTasksFirstOnceItIsBack) {
  open_connected();
  fakeobject_t saved = photo("p1", true), unsaved = photo("p2", false);
  // From here on the four requests are only stored, in the order 11, 12, 13, 14.
  trdevice_set_available(device, false);
  trdevice_queue_download(device, as_mtp(saved), 11);
  trdevice_queue_download(device, as_mtp(unsaved), 12);
  trdevice_set_shutter_button(device, 13, CAMERASHUTTERBUTTONSTATE_Half);
  trdevice_disconnect(device, 14);
  EXPECT_EQ(publish(), 0u);  // a checked-out device is not polled
  EXPECT_TRUE(ops.journal.empty());
  EXPECT_TRUE(completed.empty() && failed.empty());
  EXPECT_EQ(script.camera.calls.size(), 0u);

  trdevice_set_available(device, true);
  publish();
  // The shutter and the disconnect run before any download, so the unsaved photo
  // meets a camera that is no longer connected and is refused.
  EXPECT_EQ(ops.journal, (std::vector<std::string>{"shutter 1", "download 12"}));
  // Task 11 was queued first but is answered after the urgent 13 and 14. Its photo is already
  // saved, so it completes without a session and never shows up in the journal.
  EXPECT_EQ(completed, (std::vector<u32>{13, 14, 11}));
  EXPECT_EQ(failed, (std::vector<u32>{12}));
  EXPECT_FALSE(trdevice_mtp(device).is_connected);
  publish();
  EXPECT_TRUE(completed.empty() && failed.empty());  // answered once
}

TEST_F(TransportDeviceTest, AnAvailableDeviceAnswersASavedPhotoAtOnceAndHandsOthersToThePtpLayer) {
  open_connected();
  fakeobject_t saved = photo("p1", true), unsaved = photo("p2", false);
  trdevice_queue_download(device, as_mtp(saved), 21);
  trdevice_queue_download(device, as_mtp(unsaved), 22);
  ops.shutter_ok = false;
  trdevice_set_shutter_button(device, 23, CAMERASHUTTERBUTTONSTATE_Full);
  EXPECT_EQ(ops.journal, (std::vector<std::string>{"download 22", "shutter 2"}));  // saved one: not asked
  // Read before any publish: the answers for 21 and 23 exist as soon as the calls return.
  EXPECT_EQ(to_vector(trdevice_completed_tasks(device)), (std::vector<u32>{21}));
  EXPECT_EQ(to_vector(trdevice_failed_tasks(device)), (std::vector<u32>{23}));  // refused shutter
  // An answer given between polls must still be delivered by the next one. Task 22 was accepted,
  // so it appears in neither list.
  publish();
  EXPECT_EQ(completed, (std::vector<u32>{21}));  // the accepted download is the PTP layer's to answer
}

TEST_F(TransportDeviceTest, ABatchNumberReachesTheDeviceOnceAndZeroNever) {
  struct row_t {
    const char* name;
    bool checked_out;
    u32 batch;
    u32 seen;  // the camera's batch number afterwards
  };
  // The camera starts each row at 7. A batch of 0 leaves the 7 in place, and a batch of 5 replaces
  // it, whether it is applied at once or held until the device is back.
  const row_t rows[] = {{"0 while available", false, 0, 7}, {"0 while checked out", true, 0, 7},
                        {"5 while available", false, 5, 5}, {"5 while checked out", true, 5, 5}};
  open_connected();
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.name);
    trdevice_mtp(device).camera.batch_num = 7;
    // Publishing before the request takes out earlier updates, so the flags read further down
    // belong to this row.
    publish();
    if (r.checked_out) trdevice_set_available(device, false);
    trdevice_set_batchnum(device, r.batch);
    if (r.checked_out) {
      EXPECT_EQ(device.record->mtp.camera.batch_num, 7u);  // not touched while out
      trdevice_set_available(device, true);
      const u32 flags = publish();
      // Delivering a held number counts as a status change; a held 0 delivers nothing and raises
      // no flag.
      EXPECT_EQ((flags & CAMERAUPDATEFLAG_Status) != 0, r.batch != 0);
    }
    EXPECT_EQ(trdevice_mtp(device).camera.batch_num, r.seen);
    // The camera moves on by itself (the next shutter release): no later poll
    // hands it the old number again.
    trdevice_mtp(device).camera.batch_num = 8;
    publish();
    EXPECT_EQ(trdevice_mtp(device).camera.batch_num, 8u);
  }
}

TEST_F(TransportDeviceTest, AFailedTransportKeepsItsWorkUntilItReopens) {
  open_connected();
  fakeobject_t unsaved = photo("p2", false);
  // The device stays available, yet its broken transport makes it store work just as a checked-out
  // device does.
  transport_set_failed(trdevice_transport(device));
  trdevice_queue_download(device, as_mtp(unsaved), 31);
  trdevice_set_shutter_button(device, 32, CAMERASHUTTERBUTTONSTATE_Half);
  // Would normally make the end of the poll ask the owner for a download, as a later test shows;
  // the failed transport has to suppress that.
  ops.needs_download = true;
  publish();
  EXPECT_TRUE(ops.journal.empty());
  EXPECT_EQ(download_requests, 0);  // not checked out either
  EXPECT_EQ(transport_poll(trdevice_transport(device)), TRANSPORTPOLL_Broken);

  ops.needs_download = false;
  EXPECT_TRUE(trdevice_reopen(device));
  EXPECT_TRUE(log.contains("123456] attempting to reopen transport: cam1"));
  EXPECT_TRUE(log.contains("123456] transport reopened: cam1"));
  EXPECT_TRUE(trdevice_mtp(device).is_connected);  // connected again as before
  publish();
  // The recorder appends " unconnected" to a shutter entry without a session, so the plain text
  // shows the connection was restored before the stored work ran.
  EXPECT_EQ(ops.journal, (std::vector<std::string>{"shutter 1", "download 31"}));
  // Only the shutter is complete: download 31 was accepted and is now for the PTP layer to answer.
  EXPECT_EQ(completed, (std::vector<u32>{32}));
}

TEST_F(TransportDeviceTest, WorkOfATransportThatNeverReopensIsFailedAfterTheLastAttempt) {
  open_connected();
  fakeobject_t unsaved = photo("p2", false);
  transport_set_failed(trdevice_transport(device));
  trdevice_queue_download(device, as_mtp(unsaved), 41);
  trdevice_disconnect(device, 42);
  // The script is still found, but its open now reports failure on every attempt.
  script.open_ok = false;
  for (s32 attempt = 1; attempt <= TRDEVICE_MaxReopenFailures; ++attempt) {
    SCOPED_TRACE(attempt);
    EXPECT_FALSE(trdevice_reopen(device));
    // The log is not cleared between attempts, so the number of matching lines equals the attempt
    // number.
    EXPECT_EQ(log.count("failed to reopen transport: cam1", LOGLEVEL_Error), u64(attempt));
    EXPECT_EQ(transport_poll(trdevice_transport(device)), TRANSPORTPOLL_Broken);  // asks for another try
    publish();
    // Failing the tasks earlier would lose work that a later successful reopen could still run.
    if (attempt < TRDEVICE_MaxReopenFailures) {
      EXPECT_TRUE(failed.empty());
    }
  }
  // The disconnect was queued second but is urgent, so 42 is failed ahead of download 41.
  EXPECT_EQ(failed, (std::vector<u32>{42, 41}));
  EXPECT_TRUE(ops.journal.empty());
  EXPECT_TRUE(log.contains("queued tasks failed", LOGLEVEL_Warning));
  // Work queued after that waits for one more attempt, no longer.
  trdevice_set_shutter_button(device, 43, CAMERASHUTTERBUTTONSTATE_Off);
  // The earlier failures still count: a single further failed attempt is enough to fail task 43.
  EXPECT_FALSE(trdevice_reopen(device));
  publish();
  EXPECT_EQ(failed, (std::vector<u32>{43}));
}

TEST_F(TransportDeviceTest, EndOfPollChecksOutForDownloadsOrCleansWhenIdle) {
  open_connected();
  // Leaves a clean-up owed, which the end of a poll carries out once no download is needed.
  trdevice_mark_clean(device);
  ops.needs_download = true;
  publish();
  // The fixture's callback only counts the request and checks nothing out, so the device is still
  // polled by the next publish.
  EXPECT_EQ(download_requests, 1);
  EXPECT_TRUE(ops.journal.empty());  // no clean-up while downloads are owed
  ops.needs_download = false;
  ops.clean_ok = false;  // the PTP device is busy
  publish();
  publish();
  // A refused clean-up stays owed and is tried again at each poll, hence two entries for two
  // polls.
  EXPECT_EQ(ops.journal, (std::vector<std::string>{"clean", "clean"}));
  ops.clean_ok = true;
  publish();
  publish();
  EXPECT_EQ(ops.journal.size(), 3u);  // cleaned once, then no more
}

TEST_F(TransportDeviceTest, NewPhotosAreHandedToTheOwnerAndLatchesAskedOnlyWhileAvailable) {
  open_connected();
  fakeobject_t a = photo("pa", false), b = photo("pb", false);
  mtpdevice_t& mtp = trdevice_mtp(device);
  // As the PTP layer lists new photos (its object type stays opaque here).
  mtpobject_t** slots = nullptr;
  ASSERT_TRUE(array_lock(mtp.updated_objects, 2, slots));
  slots[0] = as_mtp(a);
  slots[1] = as_mtp(b);
  // The slots only count as elements once the size is set; the flag raised next announces them to
  // the poll.
  array_set_size(mtp.updated_objects, 2);
  mtpdevice_raise_update(mtp, CAMERAUPDATEFLAG_Photo);
  EXPECT_NE(publish() & CAMERAUPDATEFLAG_Photo, 0u);
  EXPECT_EQ(tracked, (std::vector<std::string>{"pa", "pb"}));

  EXPECT_TRUE(trdevice_request_latch(device, 6));
  trdevice_set_available(device, false);
  EXPECT_FALSE(trdevice_request_latch(device, 7));
  // Latch 7 was refused by the device itself and never reached the owner.
  EXPECT_EQ(latch_requests, (std::vector<s32>{6}));
  trdevice_set_available(device, true);
}

TEST_F(TransportDeviceTest, AnOrphanedObjectIsNoLongerValidButKeepsItsDeviceAlive) {
  open_connected();
  fakeobject_t p = photo("p1", false);
  trobject_t object, copy;
  trobject_init(object);
  trobject_init(copy);
  ASSERT_TRUE(trobject_create(object, device, as_mtp(p)));
  // Both handles now share one record, so orphaning through object is visible through copy.
  trobject_set(copy, object);
  EXPECT_TRUE(trobject_is_valid(copy));
  EXPECT_EQ(string_to_std(trobject_key(copy)), "p1");
  EXPECT_EQ(trobject_device(copy).record, device.record);

  // The camera is unplugged: its objects are orphaned, the manager drops it.
  trdevice_set_lost(device);
  trdevice_close(device);
  trdevice_flush(device);
  trobject_orphan(object);
  trdevice_t kept;
  trdevice_init(kept);
  // Taken from the object's own record, so that the device can still be examined after the
  // fixture's handle is released.
  trdevice_set(kept, copy.record->device);
  trdevice_release(device);
  EXPECT_FALSE(trobject_is_valid(copy));
  EXPECT_EQ(copy.record->mtp, nullptr);
  // object and copy add one reference between them, because the shared record holds the device
  // once.
  EXPECT_EQ(memory_refcount(kept.record), 2u);  // ours and the object's
  trobject_release(object);
  // The last handle to the record goes here, and the record's reference to the device goes with
  // it.
  trobject_release(copy);
  EXPECT_EQ(memory_refcount(kept.record), 1u);
  trdevice_release(kept);
}

}  // namespace
}  // namespace zu::test
