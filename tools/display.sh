# shellcheck shell=bash
# Whether the window can open here, for run.sh: prints why it cannot (one line),
# or nothing when DISPLAY names an X display that answers or WAYLAND_DISPLAY names
# a Wayland one. A DISPLAY left by an ended `ssh -X` session names one that does
# not answer; the program itself would then refuse the window.
zu_headless_reason() {
  if [ -n "${DISPLAY:-}" ]; then
    xdpyinfo >/dev/null 2>&1 || echo "cannot open display \"$DISPLAY\": running headless with --cli"
  elif [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "no display (DISPLAY or WAYLAND_DISPLAY): running headless with --cli"
  fi
}
