#pragma once
// The command line, read once by `main` before anything else starts and never
// changed afterwards, so every thread reads it without a lock. No other part
// parses argv again.
#include <string>

#include "zu/core/core_types.h"

namespace zu {

struct cmdline_t {
  int argc;  // kept by address: the Qt application constructors take it by reference
  char** argv;
  char* program_path;
  bool cli;
  bool grid;
  bool api;
  bool lightroom;
  bool minimised;
  bool test;
  char* run_script;  // the last -r / --run value, or null
};

// False: the process exits at once with code 0 (help, version, or an error
// already printed on standard output).
bool cmdline_parse(int argc, char** argv);
void cmdline_print_usage();
void cmdline_print_version();
bool cmdline_is_cli();
bool cmdline_is_grid();
bool cmdline_is_api();
bool cmdline_is_lightroom();
bool cmdline_is_minimised();
bool cmdline_is_test();
const char* cmdline_run_script();
int* cmdline_argc();
char** cmdline_argv();

// True when another instance runs. The lock file is held with flock in
// $XDG_RUNTIME_DIR (else the data folder) for the life of the process.
bool check_single_instance();
// The lock file's path; empty when no folder for it can be found.
std::string instance_lock_path();
// Lets go of the lock (tests, and a process that stays up after its run).
void instance_release();
// True while this process holds the lock.
bool instance_held();

// Logs the operating system the program runs on.
void os_identify();

}  // namespace zu
