// The logic's tick and what it runs: the exit flag, the change bits, clipboard
// autofill and the filename check of saved photos.
#include <signal.h>

#include <atomic>

#include "zu/app/app_context.h"
#include "zu/app/app_discovery.h"
#include "zu/core/core_datetime.h"
#include "zu/core/core_log.h"

namespace zu {
namespace {

std::atomic<bool> g_exit{false};
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

void set_handlers(void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : kSignals) sigaction(sig, &sa, nullptr);
}

template <class T, size_t N>
bool differs(const T (&a)[N], const T (&b)[N]) {
  for (size_t i = 0; i < N; ++i)
    if (!(a[i] == b[i])) return true;
  return false;
}

// Linked nodes whose answers are overdue.
u32 unresponsive_nodes(const grid_t& grid) {
  u32 count = 0;
  const array_t<gridnode_t*>& nodes = grid_node_list(grid);
  for (u64 i = 0; i < array_size(nodes); ++i)
    if (grid_node_is_unresponsive(*array_get(nodes, i))) ++count;
  return count;
}

}  // namespace

void applogic_on_signal(int sig) {
  for (int s : kSignals)
    if (s == sig) g_exit.exchange(true);
}

void applogic_install_signals() {
  g_exit.store(false);
  set_handlers(applogic_on_signal);
}

// A second signal then ends the process at once.
void applogic_restore_signals() { set_handlers(SIG_DFL); }
bool applogic_exit_requested() { return g_exit.load(); }
void applogic_clear_exit() { g_exit.store(false); }

void applogic_figures(applogic_t& logic, logicfigures_t& out) {
  const grid_t& grid = app_grid();
  const gridstats_t& stats = *grid_stats(grid);
  out = logic.last;
  appcontext_t ctx;
  appcontext_acquire(ctx);
  const appnetwork_t& network = *appcontext_network(ctx);
  out.network_status = s32(appnetwork_status(network));
  out.network_port = s32(appnetwork_port(network));
  out.network_address = string_to_std(appnetwork_address(network));
  out.network_trouble = string_to_std(appnetwork_reason(network)) + "\n" +
                        string_to_std(discovery_send_error(appcontext_discovery(ctx)));
  out.sequence_num = s32(grid_sequence_num(grid));
  out.batch_num = s32(grid_batch_num(grid));
  out.camera_lost = grid_warnings(grid)->status;
  out.cameras[0] = u32(stats.cameras_connected);
  out.cameras[1] = u32(stats.cameras_available);
  out.cameras[2] = u32(stats.cameras_lost);
  out.nodes[0] = u32(stats.nodes_connected);
  out.nodes[1] = u32(stats.nodes_pending);
  out.nodes[2] = unresponsive_nodes(grid);
  out.transfers[0] = f64(stats.transfers_queued);
  out.transfers[1] = f64(stats.transfers_active);
  out.transfers[2] = f64(stats.transfer_progress);
  out.rates[0] = f64(stats.network_in_rate);
  out.rates[1] = f64(stats.network_out_rate);
}

u32 applogic_compare(applogic_t& logic, const logicfigures_t& now) {
  u32 bits = 0;
  logicfigures_t& last = logic.last;
  appoptions_t& options = app_options();
  if (now.sequence_num != options.sequenceNum || now.batch_num != options.batchNum) {
    options.sequenceNum = now.sequence_num;  // the options' change counter stays
    options.batchNum = now.batch_num;
    bits |= LOGICUPDATE_NumberingChanged;
  }
  if (now.network_status != last.network_status || now.network_port != last.network_port ||
      now.network_address != last.network_address || now.network_trouble != last.network_trouble)
    bits |= LOGICUPDATE_NetworkChanged;
  if (now.camera_lost != last.camera_lost && now.camera_lost) bits |= LOGICUPDATE_CameraLost;
  if (differs(now.cameras, last.cameras)) bits |= LOGICUPDATE_CamerasChanged;
  if (differs(now.nodes, last.nodes)) bits |= LOGICUPDATE_NodesChanged;
  if (differs(now.transfers, last.transfers)) bits |= LOGICUPDATE_TransfersChanged;
  // NaN differs from itself, so a rate that is not a number always reports.
  if (differs(now.rates, last.rates)) bits |= LOGICUPDATE_BandwidthChanged;
  last = now;
  return bits;
}

u32 applogic_update(applogic_t& logic, s64 budget, timeunit_t unit) {
  if (g_exit.load()) {
    // What the other threads sent before the signal is taken in first, so that the
    // state saved at shutdown holds it (a camera just connected, a photo just saved).
    msgchannel_dispatch(0, TIMEUNIT_Zero);
    log_cstr(LOGLEVEL_Info, LOGCATEGORY_App, "exit due to signal interrupt");
    applogic_restore_signals();
    return LOGICUPDATE_ExitRequested;
  }
  u32 bits = 0;
  const bool first = logic.first_tick;
  if (first) {
    logic.first_tick = false;
    bits |= LOGICUPDATE_FirstUpdate;
  }
  appoptions_t& options = app_options();
  appcontext_t ctx;
  appcontext_acquire(ctx);
  appnetwork_t& network = *appcontext_network(ctx);
  if (version_update(logic.options_seen, options.change)) {
    appnetwork_reconfigure(network);
    discovery_reconfigure(appcontext_discovery(ctx));
    applogic_reconfigure_api();
    applogic_compile_filename_validation(logic);
    bits |= LOGICUPDATE_OptionsChanged;
  }
  if (first) applogic_start_camera_thread(logic);  // pushes the options too
  if (options.autofillSessionName || options.autofillUniqueTag) applogic_autofill_from_clipboard(logic);

  timer_t budget_timer;
  timer_init(budget_timer);
  timer_start(budget_timer, budget, unit);
  msgchannel_dispatch(0, TIMEUNIT_Zero);
  // The listener is watched by the one wait at the end of the tick.
  appnetwork_update(network, 0, TIMEUNIT_Zero);
  msgchannel_dispatch(0, TIMEUNIT_Zero);
  discovery_update(appcontext_discovery(ctx));
  applogic_update_api();
  grid_update(app_grid());
  if (unit == TIMEUNIT_Zero || budget <= 0) {
    msgchannel_dispatch(0, TIMEUNIT_Zero);
  } else {
    const s64 left = timer_remaining(budget_timer, unit);
    applogic_wait(left > 0 ? left : 0, left > 0 ? unit : TIMEUNIT_Zero);
  }
  timer_stop(budget_timer);

  logicfigures_t now;
  applogic_figures(logic, now);
  bits |= applogic_compare(logic, now);
  applogic_save_numbering(logic, (bits & LOGICUPDATE_NumberingChanged) != 0);
  if (ratecounter_tick(logic.stats))
    log_printf(LOGLEVEL_Verbose, LOGCATEGORY_General, "app logic:     %.2f hz", f64(ratecounter_rate(logic.stats)));
  return bits;
}

// Without this the numbers lived on disk only from the last shutdown: a node that
// was killed numbered its next photos from there again, reusing names.
void applogic_save_numbering(applogic_t& logic, bool changed) {
  if (changed) logic.numbering_unsaved = true;
  if (!logic.numbering_unsaved || timer_update(logic.numbering_timer)) return;
  // A failing disk is reported once, and tried again at the next change.
  const bool saved = appoptions_save_numbering(app_options(), !logic.numbering_save_failed);
  logic.numbering_save_failed = !saved;
  logic.numbering_unsaved = false;
  timer_start(logic.numbering_timer, 1, TIMEUNIT_Seconds);
}

// Both fields take the same text when both switches are on.
void applogic_autofill_from_clipboard(applogic_t& logic) {
  if (!logic.clipboard) return;
  string_t text;
  string_init(text);
  if (!logic.clipboard(text, logic.clipboard_userctx) || string_is_empty(text)) {
    string_free(text);
    return;
  }
  appoptions_t& options = app_options();
  bool changed = false;
  if (options.autofillSessionName && string_ne(text, options.sessionName)) {
    string_set(options.sessionName, text);
    log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "updating Session Name from clipboard: %s", string_cstr(text));
    changed = true;
  }
  if (options.autofillUniqueTag && string_ne(text, options.uniqueTag)) {
    string_set(options.uniqueTag, text);
    log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "updating Unique Tag from clipboard: %s", string_cstr(text));
    changed = true;
  }
  if (changed) appoptions_apply(options);
  string_free(text);
}

bool filenamevalidation_compile(regex_t& out, const string_t& pattern) {
  // Sub-expressions stay on: the match's extent tells a whole-name match.
  return regcomp(&out, string_cstr(pattern), REG_EXTENDED) == 0;
}

void applogic_compile_filename_validation(applogic_t& logic) {
  logic.validation_active = false;
  if (logic.validation_compiled) regfree(&logic.validation);
  logic.validation_compiled = false;
  const appoptions_t& options = app_options();
  if (!options.validateFilenames || string_is_empty(options.filenameValidation)) return;
  if (!filenamevalidation_compile(logic.validation, options.filenameValidation)) {
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_App, "failed to compile filename validation regex: %s",
               string_cstr(options.filenameValidation));
    return;
  }
  logic.validation_compiled = true;
  logic.validation_active = true;
}

// The whole name must match: the leftmost-longest match has to span it.
bool applogic_on_photo_saved(applogic_t& logic, const photo_t& photo) {
  if (!logic.validation_active) return true;
  const char* name = string_cstr(photo.name);
  const u64 length = string_length(photo.name);
  regmatch_t match{};
  const bool whole = regexec(&logic.validation, name, 1, &match, 0) == 0 && match.rm_so == 0 &&
                     u64(match.rm_eo) == length;
  if (!whole)
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_App, "photo filename validation failed for: %s",
               string_cstr(photo.file_path.path));
  return whole;
}

}  // namespace zu
