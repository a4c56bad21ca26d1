// The camera presets store: names, order and indices, listeners, applying, its
// file.
#include <filesystem>
#include <vector>

#include "app_support.h"
#include "zu/app/app_presets.h"

namespace zu::test {
namespace {

using namespace std::string_literals;

// The tests drive one preset store through its public calls and check what listeners hear, what
// the apply callback receives, and what the file and the log hold afterwards. The fixture sets up
// the store, a file path and a listener whose context is a heard_t; a test hears nothing until it
// adds that listener. The callbacks turn each notification into a string, so a single vector
// comparison checks kind, name, index and order together. The file tests write bytes, load, save
// and read back, since load and save together decide what becomes of the operator's file.
struct heard_t {
  std::vector<std::string> events;  // "added a@0", "changed a@0", "removed a@1 of 2" …
  // Must be set before a removal is heard, because on_removed dereferences it to read the size.
  camerapresets_t *store = nullptr;
};

// "<what> <name>@<index>", appended piece by piece.
std::string event(const char *what, const camerapreset_t *p) {
  std::string e(what);
  e.append(" ").append(string_to_std(p->name)).append("@").append(std::to_string(p->index));
  return e;
}

void on_added(void *ctx, camerapreset_t *p) { static_cast<heard_t *>(ctx)->events.push_back(event("added", p)); }
void on_changed(void *ctx, camerapreset_t *p) { static_cast<heard_t *>(ctx)->events.push_back(event("changed", p)); }
void on_removed(void *ctx, camerapreset_t *p) {
  heard_t *h = static_cast<heard_t *>(ctx);
  // The size is read during the callback, which pins when listeners are told: removing "a" from a
  // store of two gives "of 2", so the preset still counts at that moment.
  h->events.push_back(event("removed", p).append(" of ").append(std::to_string(camerapresets_size(*h->store))));
}

class CameraPresetsTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    camerapresets_init(store);
    file = data_home() + "/tavrix4_presets.json";
    heard.store = &store;
  }
  void TearDown() override {
    camerapresets_free(store);
    AppTest::TearDown();
  }
  camerapreset_t *add(const char *name) { return camerapresets_add(store, text_t(name)); }

  camerapresets_t store{};
  heard_t heard;
  // The first member comes back as ctx in the callbacks, which cast it to heard_t, so it must
  // point at one.
  camerapresetslistener_t listener{&heard, on_added, on_changed, on_removed, nullptr};
  std::string file;
};

TEST_F(CameraPresetsTest, AddingRemovingAndChangingTellTheListenersAndKeepIndicesInOrder) {
  camerapresets_add_listener(store, &listener);
  camerapresetslistener_t quiet{&heard, nullptr, nullptr, nullptr, nullptr};  // null callbacks are skipped
  camerapresets_add_listener(store, &quiet);
  // An empty name is refused with null and without a notification; the event list below has no
  // entry for it.
  EXPECT_EQ(add(""), nullptr);
  camerapreset_t *a = add("a");
  camerapreset_t *b = add("b");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(add("a"), a);                                    // an existing name: the same preset, nobody told
  EXPECT_FALSE(camerapresets_contains(store, text_t("A")));  // names compare exactly
  camerapresets_changed(store, b);
  // A null preset is accepted and tells nobody.
  camerapresets_changed(store, nullptr);
  camerapresets_remove(store, a);
  // The presets behind a removed one move up: b had index 1 and takes 0 once a is gone.
  EXPECT_EQ(b->index, 0u);
  EXPECT_EQ(camerapresets_get(store, 0), b);
  camerapresets_remove_listener(store, &listener);
  add("c");
  // The list is compared whole, so a stray notification fails too. "c" is missing because the
  // listener was taken off before it was added, although the store did grow to two.
  EXPECT_EQ(heard.events, (std::vector<std::string>{"added a@0", "added b@1", "changed b@1", "removed a@0 of 2"}));
  EXPECT_EQ(camerapresets_size(store), 2u);
  camerapresets_remove(store, nullptr);
  EXPECT_EQ(camerapresets_size(store), 2u);
}

TEST_F(CameraPresetsTest, ApplyingSetsOnlyTheFilledPropertiesInTheirOrder) {
  struct call_t {
    camerapresetproperty_t property;
    std::string text;
  };
  std::vector<call_t> calls;
  // The lambda captures nothing and reaches the vector through ctx. Each text is copied into a
  // std::string, so the record doesn't depend on the preset's later contents.
  camerapresetactions_t actions{&calls, [](void *ctx, camerapresetproperty_t property, const string_t &text) {
                                  static_cast<std::vector<call_t> *>(ctx)->push_back({property, string_to_std(text)});
                                }};
  camerapreset_t *p = add("iso only");
  string_set(p->iso, text_t("400"));
  camerapreset_apply(p, actions);
  // Just the ISO was filled; a call for an empty property would raise this count.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].property, CAMERAPRESETPROPERTY_ISO);
  EXPECT_EQ(calls[0].text, "400");
  calls.clear();
  // Filled from the last property down to 0, so calls arriving in ascending order show that
  // applying follows the enum and not the order of filling. The test comes before the decrement,
  // so the unsigned index still reaches 0 inside the body. Each property holds its own number as
  // text, which exposes a swapped pair.
  for (u32 i = CAMERAPRESETPROPERTY_Count; i-- > 0;)
    string_set(camerapreset_property(*p, camerapresetproperty_t(i)), text_t(std::to_string(i).c_str()));
  camerapreset_apply(p, actions);
  ASSERT_EQ(calls.size(), size_t(CAMERAPRESETPROPERTY_Count));
  for (u32 i = 0; i < CAMERAPRESETPROPERTY_Count; ++i) {
    EXPECT_EQ(calls[i].property, camerapresetproperty_t(i));
    EXPECT_EQ(calls[i].text, std::to_string(i));
  }
  // Ties the lookup by enum value to the named field.
  EXPECT_EQ(string_to_std(p->drive_mode), std::to_string(CAMERAPRESETPROPERTY_DriveMode));
  // A null preset makes no calls, so the count stays what the previous apply left.
  camerapreset_apply(nullptr, actions);
  EXPECT_EQ(calls.size(), size_t(CAMERAPRESETPROPERTY_Count));
}

TEST_F(CameraPresetsTest, FileLoadsByNameMergingRepeatsAndSavesEveryKeyInOrder) {
  camerapresets_add_listener(store, &listener);
  // Present before the load, with a quality the file doesn't mention: the saved "RAW" shows that
  // loading merges into an existing preset instead of replacing it.
  camerapreset_t *kept = add("studio");
  string_set(kept->quality, text_t("RAW"));
  write_file(file,
             "{\"camerapresets\": [\n"
             "  {\"name\": \"studio\", \"iso\": \"100\", \"drives_mode\": "
             "\"Single\"},\n"
             "  {\"iso\": \"no name\"},\n"
             "  {\"name\": \"\", \"iso\": \"empty name\"},\n"
             "  {\"name\": \"night\", \"shutter_speed\": \"1/30\", \"iso\": 6400},\n"
             "  {\"name\": \"studio\", \"iso\": \"200\", \"aperture\": \"f/8\"}\n"
             "]}");
  camerapresets_load(store, text_t(file));
  EXPECT_TRUE(log.contains("camera presets loaded from: " + file + "\n{\"camerapresets\"", LOGLEVEL_Info));
  ASSERT_EQ(camerapresets_size(store), 2u);
  // "added studio@0" comes from the add above. The load announces just "night"; merging into
  // "studio" twice sends no event.
  EXPECT_EQ(heard.events, (std::vector<std::string>{"added studio@0", "added night@1"}));
  camerapresets_save(store, text_t(file));
  EXPECT_TRUE(log.contains("camera presets saved to: " + file, LOGLEVEL_Info));
  // Stops inside the open quote of the quality value, so each preset closes it with its own
  // ending: RAW for "studio", nothing for "night".
  const std::string empty_rest =
      "      \"exposure\": \"\",\n"
      "      \"quality\": \"";
  // For "studio" the later entry's iso 200 replaces 100, its aperture is added, and "Single" from
  // the earlier entry stays. The iso of "night" was the number 6400, not a string, so it is saved
  // empty. The file begins with a UTF-8 byte order mark, and empty properties are written too.
  EXPECT_EQ(read_file(file),
            "\xEF\xBB\xBF{\n"
            "  \"camerapresets\": [\n"
            "    {\n"
            "      \"name\": \"studio\",\n"
            "      \"aperture\": \"f/8\",\n"
            "      \"shutter_speed\": \"\",\n"
            "      \"iso\": \"200\",\n" +
                empty_rest +
                "RAW\",\n"
                "      \"metering_mode\": \"\",\n"
                "      \"white_balance\": \"\",\n"
                "      \"colour_temp\": \"\",\n"
                "      \"focus_mode\": \"\",\n"
                "      \"drives_mode\": \"Single\",\n"
                "      \"storage\": \"\",\n"
                "      \"mirror_lockup\": \"\",\n"
                "      \"pixel_shift\": \"\"\n"
                "    },\n"
                "    {\n"
                "      \"name\": \"night\",\n"
                "      \"aperture\": \"\",\n"
                "      \"shutter_speed\": \"1/30\",\n"
                "      \"iso\": \"\",\n" +
                empty_rest +
                "\",\n"
                "      \"metering_mode\": \"\",\n"
                "      \"white_balance\": \"\",\n"
                "      \"colour_temp\": \"\",\n"
                "      \"focus_mode\": \"\",\n"
                "      \"drives_mode\": \"\",\n"
                "      \"storage\": \"\",\n"
                "      \"mirror_lockup\": \"\",\n"
                "      \"pixel_shift\": \"\"\n"
                "    }\n"
                "  ]\n"
                "}");
}

// The shutdown save of what loaded would otherwise replace the operator's file, or
// delete it when nothing loaded; an older copy kept aside stays too.
TEST_F(CameraPresetsTest, AFileNotTakenWholeIsKeptAsideBeforeTheSave) {
  const std::string good = "{\"camerapresets\": [{\"name\": \"Day\", \"iso\": \"100\"}]}";
  // Each case pairs the file's bytes with the number of presets that should load. The s suffix
  // keeps the trailing NUL, where a plain literal converted to a string would end before it. Keys
  // are case-sensitive, so "Name" loads nothing.
  const brokenfile_t cases[] = {
      {"{\"camerapresets\": [{\"name\": \"Day\"}]}\n\0"s, 0},
      {utf16_of(good), 0},
      {"[{\"name\": \"Day\"}]", 0},
      {"{\"camerapresets\": [{\"Name\": \"Day\"}]}", 0},
      {"{\"presets\": []}", 0},
      {"{\"camerapresets\": [{\"name\": \"Day\"}, {\"name\": \"\"}, 7]}", 1},
      {"{\"camerapresets\": [{\"name\": \"Day\", \"iso\": 400, \"aperture\": \"f/8\"}]}", 1},
  };
  for (const brokenfile_t& c : cases) {
    while (camerapresets_size(store)) camerapresets_remove(store, camerapresets_get(store, 0));
    // Cleared for each case, so the message count below belongs to this load and save.
    log.clear();
    // With this name occupied, the new copy has to go to ".broken.1" and leave the older one
    // untouched.
    write_file(file + ".broken", "an older one");
    write_file(file, c.bytes);
    camerapresets_load(store, text_t(file));
    EXPECT_EQ(camerapresets_size(store), c.loaded) << log.dump();
    camerapresets_save(store, text_t(file));
    EXPECT_EQ(read_file(file + ".broken"), "an older one");
    EXPECT_EQ(read_file(file + ".broken.1"), c.bytes) << log.dump();
    // The original was kept aside, so a file here is one the save wrote: present when a preset
    // loaded, absent when none did.
    EXPECT_EQ(std::filesystem::exists(file), c.loaded > 0);
    // Either message may report the failure, but the two together must come exactly once.
    EXPECT_EQ(log.count("unable to read camera presets", LOGLEVEL_Error) + log.count("unable to load camera presets"),
              1u);
    // Frees the name for the next case, and makes the check after the loop meaningful.
    std::filesystem::remove(file + ".broken.1");
  }
  // What could be read was kept and saved.
  EXPECT_NE(read_file(file).find("\"aperture\": \"f/8\""), std::string::npos) << read_file(file);
  // A whole file stays where it is.
  write_file(file, good);
  camerapresets_load(store, text_t(file));
  EXPECT_FALSE(std::filesystem::exists(file + ".broken.1"));
  // No save ran since the write, so equal bytes show that loading leaves the file as it was.
  EXPECT_EQ(read_file(file), good);
}

TEST_F(CameraPresetsTest, MissingBrokenAndEmptyFiles) {
  camerapresets_load(store, text_t(file));
  // A missing file is a warning, while one that doesn't parse, below, is an error.
  EXPECT_TRUE(log.contains("unable to load camera presets", LOGLEVEL_Warning));
  // A file that does not parse is kept aside: the save of the empty store at
  // shutdown would otherwise delete it.
  write_file(file, "{\"camerapresets\": [");
  camerapresets_load(store, text_t(file));
  EXPECT_TRUE(log.contains("unable to read camera presets", LOGLEVEL_Error));
  EXPECT_EQ(camerapresets_size(store), 0u);
  camerapresets_save(store, text_t(file));
  // No older copy is in the way here, so the name carries no number.
  EXPECT_EQ(read_file(file + ".broken"), "{\"camerapresets\": [");
  // Removing the last preset and saving deletes the file.
  add("only");
  camerapresets_save(store, text_t(file));
  // Asserted first, so that the file's absence below can be put down to saving the emptied store.
  ASSERT_TRUE(std::filesystem::exists(file));
  camerapresets_remove(store, camerapresets_get(store, 0));
  camerapresets_save(store, text_t(file));
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_TRUE(log.contains("camera presets file deleted: " + file, LOGLEVEL_Info));
}

}  // namespace
}  // namespace zu::test
