// Options file text -> options record -> text -> a second record -> text -> the
// first record again -> text: the last two texts must be equal, so whatever a
// file holds settles once it has been loaded and saved. Also fails on an
// assertion or a block an input leaves behind.
#include <cstdio>
#include <cstdlib>

#include "fuzz_support.h"
#include "zu/app/app_info.h"
#include "zu/app/app_options.h"
#include "zu/core/core_context.h"

using namespace zu;

namespace {

appoptions_t g_first, g_second;
jsonwriter_t g_writer;

std::string written(appoptions_t& o) {
  jsonwriter_lock(g_writer);
  std::string text;
  if (appoptions_write(o, g_writer)) text = string_to_std(g_writer.output);
  jsonwriter_unlock(g_writer);
  return text;
}

std::string read_and_write(appoptions_t& o, const std::string& input, bool& read) {
  string_t text;
  string_init(text);
  string_set_std(text, input);
  appoptions_defaults(o);
  read = appoptions_read(o, text);
  string_free(text);
  return written(o);
}

void one_round(const std::string& input, bool check) {
  bool read = false, again = false;
  const std::string once = read_and_write(g_first, input, read);
  const std::string twice = read_and_write(g_second, once, again);
  // The first text may still spell a character differently (bytes that are no
  // UTF-8 are written as an escaped U+FFFD, which reads back as the character
  // itself); from the second on, the texts must be the same.
  const std::string thrice = read_and_write(g_first, twice, again);
  // Texts read from a file are the records' own copies until the next defaults.
  appoptions_defaults(g_first);
  appoptions_defaults(g_second);
  if (!check) return;
  if (!again) {
    fprintf(stderr, "the written options are no JSON:\n%s\n", twice.c_str());
    abort();
  }
  if (read && twice != thrice) {
    fprintf(stderr, "options changed on a later load:\n%s\n---\n%s\n", twice.c_str(), thrice.c_str());
    abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = [] {
    fuzz::start();
    // The core makes its data folder: a private one, not the user's.
    static char folder[] = "/tmp/zu_fuzz_options_XXXXXX";
    if (mkdtemp(folder)) setenv("XDG_DATA_HOME", folder, 1);
    context_init(tavrix4_appinfo.display_name, tavrix4_appinfo.version, 0);
    appoptions_init(g_first);
    appoptions_init(g_second);
    jsonwriter_init(g_writer);
    // Storage made once and then kept (the writer's, the thread's JSON blocks)
    // is made here, so a round sees only what an input leaves behind.
    one_round("", false);
    one_round(written(g_first), false);
    return true;
  }();
  (void)started;
  const fuzz::round_t round = fuzz::round_begin();
  one_round(std::string(reinterpret_cast<const char*>(data), size), true);
  fuzz::round_end(round);
  return 0;
}
