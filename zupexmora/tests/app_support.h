#pragma once
// The application tests' fixture: the core up with the program's identity and an
// empty data folder, the command line as if nothing was given.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "zu/app/app_cmdline.h"
#include "zu/app/app_context.h"
#include "zu/app/app_info.h"
#include "zu_test.h"

namespace zu::test {

inline std::string data_home() { return std::string(std::getenv("XDG_DATA_HOME")) + "/Tavrix 4"; }

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_file(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// An ASCII text as an editor saves it in UTF-16 (little-endian, with its mark).
inline std::string utf16_of(const std::string& ascii) {
  std::string out("\xff\xfe");
  for (char c : ascii) out += std::string{c, '\0'};
  return out;
}

// Files a store cannot take whole, each with what may still load from it.
struct brokenfile_t {
  std::string bytes;
  size_t loaded;
};

// Parses a command line given as words after the program name.
inline bool parse_args(const std::vector<const char*>& words) {
  static std::vector<std::string> storage;
  static std::vector<char*> argv;
  storage.assign({"tavrix4"});
  for (const char* w : words) storage.emplace_back(w);
  argv.clear();
  for (std::string& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  return cmdline_parse(int(storage.size()), argv.data());
}

// For one scope the options file lies below a plain file, where no save can
// write it; `path` is where it was to go.
class UnwritableOptionsFile {
 public:
  explicit UnwritableOptionsFile(appoptions_t& options) : m_options(options) {
    const std::string folder = make_temp_dir("options_blocked");
    write_file(folder + "/not_a_folder", "");
    path = folder + "/not_a_folder/options.json";
    pathparts_init(m_kept);
    pathparts_copy(m_kept, options.options_path);
    pathparts_set(options.options_path, text_t(path));
  }
  ~UnwritableOptionsFile() {
    pathparts_copy(m_options.options_path, m_kept);
    pathparts_free(m_kept);
  }
  UnwritableOptionsFile(const UnwritableOptionsFile&) = delete;
  UnwritableOptionsFile& operator=(const UnwritableOptionsFile&) = delete;
  std::string path;

 private:
  appoptions_t& m_options;
  pathparts_t m_kept;
};

class AppTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    std::error_code ec;
    std::filesystem::remove_all(data_home(), ec);
    set_appinfo(&tavrix4_appinfo);
    parse_args({});
    context_init(get_appinfo()->display_name, get_appinfo()->version, context_flags());
    appcontext_acquire(app);
  }
  void TearDown() override {
    applogic_clear_exit();
    CoreTest::TearDown();
  }
  // The core's start-up flags (CONTEXTFLAG_…): none, so no log file is written.
  virtual u64 context_flags() const { return 0; }
  appoptions_t& options() { return *appcontext_options(app); }
  applogic_t& logic() { return *appcontext_logic(app); }
  std::string options_path() { return data_home() + "/tavrix4_options.json"; }

  appcontext_t app{};
};

}  // namespace zu::test
