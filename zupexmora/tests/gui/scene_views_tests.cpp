// The views' rules that need no frame: the cameras grid's shape, the filmstrip's
// tiles and the part of the strip that is drawn, the live-view overlay's texts, the
// info window's layout switch and photo texts, the debug window's figures.
#include <gtest/gtest.h>

#include "gui/scene/scene_cameras.h"
#include "gui/scene/scene_debug.h"
#include "gui/scene/scene_filmstrip.h"
#include "gui/scene/scene_info.h"
#include "gui/scene/scene_liveview.h"
#include "zu/core/core_string.h"

namespace zu::test {
namespace {

// The expected figures fit columns as the square root rounded up and rows as the cameras divided
// by the columns, also rounded up: 10 cameras take 4 columns, and 10 / 4 gives 3 rows, leaving two
// places empty. An empty list must give 0 x 0, so a caller can't divide by these figures
// unchecked.
TEST(SceneCamerasGrid, TheShapeIsNearSquareAndHoldsEveryCamera) {
  const struct {
    u64 cameras;
    u32 columns, rows;
  } cases[] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 1}, {4, 2, 2}, {5, 3, 2}, {9, 3, 3},
               {10, 4, 3}, {17, 5, 4}, {100, 10, 10}, {101, 11, 10}};
  for (const auto& c : cases) {
    const scenecamerasgrid_t g = scene_cameras_grid(c.cameras);
    EXPECT_EQ(g.columns, c.columns) << c.cameras;
    EXPECT_EQ(g.rows, c.rows) << c.cameras;
  }
}

// At a height of 100 an all-landscape strip gets 3:2 tiles, an all-portrait one 2:3, and a single
// portrait among landscapes is enough to make the tiles square. An empty list counts as landscape.
TEST(SceneFilmstrip, TileShapeFollowsThePortraitAndLandscapeCounts) {
  const struct {
    u64 portrait, landscape;
    f32 width;
  } cases[] = {{0, 0, 150}, {0, 5, 150}, {1, 4, 100}, {3, 0, 200.0f / 3.0f}};
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(scene_filmstrip_tile_width(100, c.portrait, c.landscape), c.width)
        << c.portrait << " " << c.landscape;
}

TEST(SceneFilmstrip, OnlyTheVisibleTilesAreDrawnAndTheGapsKeepTheStripWidth) {
  const f32 tile = 150, spacing = 8, pitch = tile + spacing, avail = 800;
  const u64 n = 200;
  // A gap lies between tiles but not after the last one: 200 * 150 + 199 * 8 = 31592. The largest
  // scroll is therefore 31592 - 800 = 30792, where tile 194, which ends at 30802, still shows 10
  // pixels.
  const f32 strip = f32(n) * tile + f32(n - 1) * spacing;
  const struct {
    f32 scroll;
    u64 first, end;
  } cases[] = {
      {0, 0, 7},            // the 800 pixels show five and a bit; two more are touched
      {1580, 10, 17},       // scrolled by ten tiles
      {1600, 10, 17},       // part of tile 10 still shows
      {strip - avail, 194, 200},  // at the end: tile 194 shows in part
      {strip * 2, 200, 200},  // past the end: nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scroll);
    const scenestriprange_t r = scene_filmstrip_range(c.scroll, avail, pitch, n);
    EXPECT_EQ(r.first, c.first);
    EXPECT_EQ(r.end, c.end);
    // Gap, the drawn tiles and the rest, each on the line after the previous item.
    f32 width = 0;
    u64 items = 0;
    // Adds up the width as the layout would, with one spacing before each item except the first.
    auto add = [&](f32 w) {
      width += (items++ > 0 ? spacing : 0) + w;
    };
    // The placeholder contains the spacings between the tiles it replaces but not the one after
    // it, which the layout adds. For ten tiles that is 10 * 150 + 9 * 8 = 1572, and 8 more puts
    // tile 10 at 1580, its place in the full strip.
    if (r.first > 0) add(scene_filmstrip_gap(r.first, tile, spacing));
    for (u64 i = r.first; i < r.end; ++i) add(tile);
    if (r.end < n) add(scene_filmstrip_gap(n - r.end, tile, spacing));
    EXPECT_FLOAT_EQ(width, strip);
  }
  // Without photos the range is empty, a zero pitch must not be divided by, and a list shorter
  // than the view ends at its own count.
  EXPECT_EQ(scene_filmstrip_range(0, avail, pitch, 0).end, 0u);
  EXPECT_EQ(scene_filmstrip_range(0, avail, 0, n).end, 0u);  // a strip with no height
  EXPECT_EQ(scene_filmstrip_range(0, avail, pitch, 3).end, 3u);
}

TEST(SceneFilmstrip, ScrollCentresTheTileWithinTheStrip) {
  // The tile's middle goes to the middle of the view: 10 * 158 + 150 / 2 - 800 / 2 = 1255. Tile 1
  // would give -167 and stops at 0, while tile 199 would give 31117 and stops at the maximum.
  EXPECT_FLOAT_EQ(scene_filmstrip_scroll_to(10, 150, 158, 800, 30000), 1255);
  EXPECT_FLOAT_EQ(scene_filmstrip_scroll_to(1, 150, 158, 800, 30000), 0);
  EXPECT_FLOAT_EQ(scene_filmstrip_scroll_to(199, 150, 158, 800, 30842), 30842);
  // With a negative maximum the lower limit has to win, so the result is 0 and not -5.
  EXPECT_FLOAT_EQ(scene_filmstrip_scroll_to(3, 150, 158, 800, -5), 0);  // a strip narrower than the window
}

TEST(SceneFilmstrip, ThumbnailsWithoutTextureSayWhereThePhotoIs) {
  EXPECT_STREQ(scene_filmstrip_location_word(PHOTOLOCATION_Camera, false), "CARD");
  // The flag separates the two words for a photo on disk. A deleted photo reads DISK even when the
  // flag is false.
  EXPECT_STREQ(scene_filmstrip_location_word(PHOTOLOCATION_LocalDisk, false), "NETWORK");
  EXPECT_STREQ(scene_filmstrip_location_word(PHOTOLOCATION_LocalDisk, true), "DISK");
  EXPECT_STREQ(scene_filmstrip_location_word(PHOTOLOCATION_Deleted, false), "DISK");
}

// A focus time of 0 means no focus is pending, so the cases start from a nonzero time. FOCUS takes
// precedence over RECORD, and the limit of 250 ms is inclusive.
TEST(SceneOverlay, FocusShowsForAQuarterSecondThenRecordOrNothing) {
  constexpr s64 ms = 1000000;  // ticks
  const s64 step = 5000 * ms;
  const struct {
    s64 focus, now;
    bool recording;
    const char* badge;
    s64 focus_after;
  } cases[] = {
      {step, step + 100 * ms, false, "FOCUS", step},
      {step, step + 250 * ms, true, "FOCUS", step},
      {step, step + 251 * ms, true, "FOCUS", 0},  // forgotten, still shown this frame
      {0, step, true, "RECORD", 0},
      {0, step, false, nullptr, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.now - c.focus);
    // The call clears the time through its argument once it has expired, so each case works on its
    // own copy.
    s64 focus = c.focus;
    const char* badge = scene_overlay_badge(focus, c.recording, c.now);
    EXPECT_STREQ(badge, c.badge);
    EXPECT_EQ(focus, c.focus_after);
  }
}

TEST(SceneOverlay, TheRecordingClockShowsWholeSecondsWithDays) {
  string_t text;
  string_init(text);
  const struct {
    s64 ms;
    // 90061000 ms is 86400 + 3600 + 60 + 1 seconds. The day count appears only when there is one,
    // and 59999 ms is cut to 59 seconds, not rounded up.
    const char* text;
  } cases[] = {{90061000, "1 01:01:01"}, {59999, "00:00:59"}, {3600000, "01:00:00"}, {0, "00:00:00"}};
  for (const auto& c : cases) {  // one string for every frame, as the overlay keeps it
    EXPECT_TRUE(scene_overlay_clock(true, c.ms, text));
    EXPECT_STREQ(string_cstr(text), c.text) << c.ms;
  }
  // When not recording, the call also empties the string, so the last clock text doesn't linger.
  EXPECT_FALSE(scene_overlay_clock(false, 5000, text));
  EXPECT_STREQ(string_cstr(text), "");
  string_free(text);
}

TEST(SceneInfo, ANarrowWindowIsCompactAndThePhotoTextsFollowItsRecord) {
  // 2 x 8 padding, 2 x 8 spacing and a 16 scroll bar leave width - 48 for two captions of 100.
  EXPECT_FALSE(scene_info_is_compact(248, 8, 8, 16, 100));
  EXPECT_TRUE(scene_info_is_compact(247, 8, 8, 16, 100));

  photo_t photo;
  photo_init(photo);
  string_set_cstr(photo.computed_name, "RIG_0001.JPG");
  // The computed name stands in only while the photo's own name is empty.
  EXPECT_STREQ(string_cstr(scene_photo_name(photo)), "RIG_0001.JPG");
  string_set_cstr(photo.name, "PXM_4410.JPG");
  EXPECT_STREQ(string_cstr(scene_photo_name(photo)), "PXM_4410.JPG");
  photo.width = 6000;
  photo.height = 4000;
  string_t text;
  string_init(text);
  const struct {
    codec_t format;
    const char* separator;
    const char* text;
  } cases[] = {{CODEC_JPEG, " ", "6000 x 4000 JPEG"},
               {CODEC_Raw, "\n", "6000 x 4000\nRaw"},
               {CODEC_Unknown, " ", "6000 x 4000"}};
  // An unknown format drops the separator along with the format name, leaving no trailing space or
  // line break.
  for (const auto& c : cases) {
    photo.format = c.format;
    scene_photo_size_text(photo, c.separator, text);
    EXPECT_STREQ(string_cstr(text), c.text);
  }
  string_free(text);
  photo_free(photo);
}

TEST(SceneDebug, TheFiguresReadAsTheWindowShowsThem) {
  corestats_t stats;
  // The log bytes are never set below, so the expected 0.00 MB/sec relies on this call zeroing
  // them.
  corestats_init(stats);
  stats.blocks = 1234;
  // Sizes are shown in units of 1048576 bytes, so 3670016 reads as 3.50 MB.
  stats.bytes = 3670016;
  stats.allocations.count_per_second = 250;
  stats.allocations.bytes_per_second = 1048576;
  stats.messages.count_per_second = 40;
  stats.messages.bytes_per_second = 524288;
  stats.logs.count_per_second = 7;
  gpumetrics_t metrics;
  gpumetrics_init(metrics);
  metrics.textures = 12;
  metrics.texture_bytes = 8388608;
  metrics.uploads.count_per_second = 30;
  metrics.uploads.bytes_per_second = 2097152;
  stringarray_t lines;
  stringarray_init(lines);
  // Both calls append to the same array, so their order fixes the order of the expected lines.
  scene_debug_process_lines(stats, lines);
  scene_debug_texture_lines(metrics, 5, 2, lines);
  const char* expected[] = {
      "mem allocs:     1234",          "mem usage:      3.50 MB",       "mem rate:       250 allocs/sec",
      "msg rate:       40 msg/sec",    "log rate:       7 prints/sec",  "mem bandwidth:  1.00 MB/sec",
      "msg bandwidth:  0.50 MB/sec",   "log bandwidth:  0.00 MB/sec",   "photos loaded:  5",
      "photos pending: 2",             "tex allocs:     12",            "tex usage:      8.00 MB",
      "tex rate:       30 uploads/sec", "tex bandwidth:  2.00 MB/sec",
  };
  // Stops the test on a wrong count, before the loop reads lines that aren't there.
  ASSERT_EQ(stringarray_size(lines), 14u);
  for (u64 i = 0; i < 14; ++i) EXPECT_STREQ(string_cstr(stringarray_get(lines, i)), expected[i]) << i;
  stringarray_free(lines);
}

}  // namespace
}  // namespace zu::test
