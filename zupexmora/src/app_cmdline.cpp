// Reading the command line, and the two outputs that never start the application.
#include "zu/app/app_cmdline.h"

#include <cstdio>
#include <cstring>

#include "zu/app/app_info.h"
#include "zu/core/core_platform.h"

namespace zu {
namespace {

// Turns the command line into one set of process-wide flags that the small accessors below hand to
// the rest of the program. Parsing walks the arguments once, looks each up in a fixed table and
// stores the outcome here, so the accessors hold their default values until cmdline_parse has run.
// The help and version outputs are printed from inside the parse, which then returns false just as
// it does for a bad argument. Strings are kept as pointers into the caller's argv, so that array
// must outlive every reader.
cmdline_t g_cmdline{};

enum cmdflag_t : u32 { CMD_Cli, CMD_Grid, CMD_Api, CMD_Lightroom, CMD_Minimised, CMD_Test, CMD_Run, CMD_Version, CMD_Help };

struct cmdoption_t {
  const char* short_form;
  const char* long_form;
  cmdflag_t action;
};

constexpr cmdoption_t kOptions[] = {
    {"-c", "--cli", CMD_Cli},           {"-g", "--grid", CMD_Grid},
    {"-a", "--api", CMD_Api},           {"-l", "--lightroom", CMD_Lightroom},
    {"-m", "--minimised", CMD_Minimised}, {"-t", "--test", CMD_Test},
    {"-r", "--run", CMD_Run},           {"-v", "--version", CMD_Version},
    {"-h", "--help", CMD_Help},
};

// Only a whole, exact match counts: "-cg" or "--run=x" finds nothing. The result points into the
// static table, and null means unknown.
const cmdoption_t* cmdline_find(const char* arg) {
  for (const cmdoption_t& o : kOptions)
    if (!std::strcmp(arg, o.short_form) || !std::strcmp(arg, o.long_form)) return &o;
  return nullptr;
}

}  // namespace

// False means the caller should not go on to start the application, for an error and for help or
// version alike. Flags read before that point stay set.
bool cmdline_parse(int argc, char** argv) {
  // Start from defaults so that a second parse does not inherit flags from the first.
  g_cmdline = cmdline_t{};
  g_cmdline.argc = argc;
  g_cmdline.argv = argv;
  if (argc <= 0 || !argv) return true;
  g_cmdline.program_path = argv[0];
  for (int i = 1; i < argc; ++i) {
    // A null entry becomes an empty string, which matches no option and is reported as unknown.
    const char* arg = argv[i] ? argv[i] : "";
    const cmdoption_t* option = cmdline_find(arg);
    if (!option) {
      std::printf("Unknown parameter: %s\n", arg);
      return false;
    }
    switch (option->action) {
      case CMD_Cli: g_cmdline.cli = true; break;
      case CMD_Grid: g_cmdline.grid = true; break;
      case CMD_Api: g_cmdline.api = true; break;
      case CMD_Lightroom: g_cmdline.lightroom = true; break;
      case CMD_Minimised: g_cmdline.minimised = true; break;
      case CMD_Test: g_cmdline.test = true; break;
      case CMD_Run:
        if (i + 1 >= argc || !argv[i + 1]) {
          std::printf("No value specified for parameter: %s\n", arg);
          return false;
        }
        // Step over the value so the loop does not read it as an option. With "-r a -c", i goes
        // from 1 to 2 here and the loop goes on at 3. The value is taken as it stands, even when
        // it begins with a dash.
        g_cmdline.run_script = argv[++i];
        break;
      case CMD_Version: cmdline_print_version(); return false;
      case CMD_Help: cmdline_print_usage(); return false;
    }
  }
  return true;
}

void cmdline_print_usage() {
  std::printf(
      "Usage: %s [options]\nOptions:\n  -c, --cli        Run in CLI mode\n  -g, --grid       Enable GRID "
      "networking\n  -a, --api        Enable External API\n  -l, --lightroom  Enable Lightroom plugin support\n  "
      "-m, --minimised  Start minimised to System Tray\n  -r, --run        Specifies a script file to run "
      "immediately\n  -v, --version    Print version number and exit\n  -h, --help       Show this help message "
      "and exit\n",
      string_cstr(get_appinfo()->id_name));
}

void cmdline_print_version() {
  const appinfo_t* info = get_appinfo();
  std::printf("%s (%s) %s %s\n", string_cstr(info->display_name), string_cstr(info->application_id), PLATFORM_ID,
              string_cstr(info->version));
}

bool cmdline_is_cli() { return g_cmdline.cli; }
bool cmdline_is_grid() { return g_cmdline.grid; }
bool cmdline_is_api() { return g_cmdline.api; }
bool cmdline_is_lightroom() { return g_cmdline.lightroom; }
bool cmdline_is_minimised() { return g_cmdline.minimised; }
bool cmdline_is_test() { return g_cmdline.test; }
const char* cmdline_run_script() { return g_cmdline.run_script; }
// Gives out the address of the stored count, so a caller that takes arguments away can write the
// new count back.
int* cmdline_argc() { return &g_cmdline.argc; }
char** cmdline_argv() { return g_cmdline.argv; }

}  // namespace zu
