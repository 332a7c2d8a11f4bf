# Helpers shared by the end-to-end scripts.
set -euo pipefail

: "${QXA_WINE_RUN:?run through ctest (scripts/test.sh)}"
: "${WINEPREFIX:?needs the Wine session of scripts/test.sh}"

# Linux path of a file in the prefix's C: drive.
drive_c() { printf '%s/drive_c/%s' "$WINEPREFIX" "$1"; }

# Windows form of a Linux path (Wine maps / to drive Z:).
win_path() { printf 'Z:%s' "${1//\//\\}"; }

# The installer's process log as UTF-8 text.
installer_log() {
  local f
  f=$(drive_c "Log/$(basename "${QXA_INSTALLER%.exe}")_0.log")
  [[ -f "$f" ]] && iconv -f UTF-16LE -t UTF-8 "$f" | sed '1s/^\xEF\xBB\xBF//'
}

reset_installer_log() { rm -f "$(drive_c Log)"/"$(basename "${QXA_INSTALLER%.exe}")"_*.log; }

fail() { echo "FAIL: $*" >&2; exit 1; }

# Whether a log text holds a line with the given text. The text is read whole first: with
# pipefail, "log | grep -q" fails when grep stops at a match before the log is all written
# into the pipe.
text_has() {  # text needle
  grep -qF -- "$2" <<<"$1"
}

expect_log_line() {  # text
  local log; log=$(installer_log) || true
  text_has "$log" "$1" || { printf '%s\n' "$log" >&2; fail "log has no line with '$1'"; }
}

# The install flow of scripts/lib/install_flow.sh with a package server, the test programs,
# the test certificates (kept between tests in the build tree) and the test root trusted.
e2e_flow_setup() {
  # shellcheck source=../../scripts/lib/install_flow.sh
  source "$QXA_SOURCE_DIR/scripts/lib/install_flow.sh"
  FLOW_BUILD=$QXA_BUILD_DIR FLOW_INSTALLER=$QXA_INSTALLER
  flow_init "$QXA_BUILD_DIR/e2e_work"
  flow_build_test_programs
  flow_start_server
  trap flow_stop_server EXIT
  flow_trust_test_root || fail "the test root could not be added to the Root store"
}

# Counts the log lines that contain text.
count_log_lines() { flow_installer_log | grep -cF -- "$1" || true; }

expect_flow_log() {  # text
  local log; log=$(flow_installer_log) || true
  text_has "$log" "$1" || { printf '%s\n' "$log" >&2; fail "log has no line with '$1'"; }
}

# The failure ending's exit code 1001 as a POSIX exit status shows it (its low 8 bits).
readonly FAILURE_EXIT=$((1001 & 255))

# Wine hands a Windows exit code to Linux modulo 256: the failure ending's 1001 arrives as 233.
readonly EXIT_FAILURE_ENDING=$((1001 % 256))

# Runs a Windows program; its Linux exit status lands in $code (never ends the script).
run_win() {
  set +e
  timeout 120 "$QXA_WINE_RUN" "$@"
  code=$?
  set -e
}

# Runs the installer through cmd's "start /wait" and prints its full Windows exit code.
installer_full_exit_code() {  # installer [args...]
  local exe=$1 out code; shift
  out=$(timeout 120 "$QXA_WINE_RUN" cmd /v:on /c "start /wait $(win_path "$exe") $* & echo exit=!errorlevel!" \
    2>/dev/null | tr -d '\r') || true  # cmd ends with the program's code
  code=$(sed -n 's/^exit=//p' <<<"$out" | tail -n 1)
  [[ -n "$code" ]] || fail "no exit code from cmd: $out"
  echo "$code"
}

# A copy of the installer with CUST.ini embedded as its customisation (qxa_cust options follow).
customise() {  # out.exe cust.ini [options...]
  local out=$1 ini=$2; shift 2
  mkdir -p "$(dirname "$out")"
  "$QXA_WINE_RUN" "$QXA_CUST" embed --exe "$(win_path "$QXA_INSTALLER")" --ini "$(win_path "$ini")" \
    --out "$(win_path "$out")" "$@" >/dev/null || fail "qxa_cust embed $ini failed"
  [[ -f "$out" ]] || fail "qxa_cust wrote no $out"
}

# Linux path of a "C:\..." path of the prefix.
prefix_path() {  # windows path
  local p=${1#[Cc]:\\}
  printf '%s/drive_c/%s' "$WINEPREFIX" "${p//\\//}"
}

# ---- windows on the display -----------------------------------------------------------
# Prompts are message boxes captioned MSG_TIPS ("Tips" on an English system); there is no
# window manager, so each is a top-level window of its own.

# Records, until stop_window_watch, every visible prompt and progress window that appears.
start_window_watch() {
  _watch_file=$(mktemp /tmp/qxa-watch-XXXXXX)
  (
    set +e +o pipefail  # a search that finds nothing is the usual case
    while :; do
      { xdotool search --onlyvisible --name '^Tips$'; xdotool search --onlyvisible --name '^qxa_setup_net$'; } \
        2>/dev/null | while read -r w; do
        printf '%s %s\n' "$w" "$(xdotool getwindowname "$w" 2>/dev/null)"
      done >>"$_watch_file"
      sleep 0.1
    done
  ) &
  _watch_pid=$!
}

# Stops the watch; prints the names of the windows seen, one per line, no repeats.
stop_window_watch() {
  kill "$_watch_pid" 2>/dev/null || true
  wait "$_watch_pid" 2>/dev/null || true
  awk '{print $2}' "$_watch_file" | sort -u
  rm -f "$_watch_file"
}

# Runs an installer with /q (exit code in $code) and fails if any prompt or window showed.
run_quiet_without_window() {  # installer
  local seen
  start_window_watch
  run_win "$1" /q
  seen=$(stop_window_watch)
  [[ -z "$seen" ]] || fail "quiet mode showed: $seen"
}

# Waits for a prompt other than the one given, prints its window id.
wait_prompt() {  # [previous window id]
  local previous=${1:-} w
  for _ in $(seq 200); do
    w=$(xdotool search --onlyvisible --name '^Tips$' 2>/dev/null | grep -vx -- "${previous:-none}" | head -n 1 || true)
    [[ -n "$w" ]] && { echo "$w"; return 0; }
    sleep 0.1
  done
  fail "no prompt appeared"
}

# Answers the next prompt with a key ("y", "n", "Return"); prints the prompt's window id.
answer_prompt() {  # key [previous window id]
  local w
  w=$(wait_prompt "${2:-}")
  xdotool key --window "$w" "$1" 2>/dev/null
  echo "$w"
}

# ---- the installed agent ------------------------------------------------------------
readonly UNINSTALL_KEY='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\{08A6D228-353A-4AB0-B89F-0B1C04351B6E}_VIP'

# What marks an installed agent in the prefix: its uninstall entry and its program files.
_agent_files() {
  drive_c "windows/QXVQAgentInstBaseRoot/VantorqAgent.exe"; echo
  drive_c "windows/QXVQAgentInstBaseRoot/personal/QXSecAgentInstallConfig.dat"; echo
  drive_c "windows/QXSecAgentInstallConfig.dat"; echo
  drive_c "Program Files/Morvel/Vantorq Agent/VantorqAgent.exe"; echo
}

# Moves an agent installed in the prefix out of the way until the script ends.
hide_installed_agent() {
  _saved_agent=$(mktemp -d /tmp/qxa-agent-XXXXXX)
  if "$QXA_WINE_RUN" reg export "$UNINSTALL_KEY" "$(win_path "$_saved_agent/entry.reg")" /y >/dev/null 2>&1; then
    "$QXA_WINE_RUN" reg delete "$UNINSTALL_KEY" /f >/dev/null 2>&1 || true
  fi
  local f i=0
  while IFS= read -r f; do
    i=$((i + 1))
    if [[ -e "$f" ]]; then mv "$f" "$_saved_agent/file$i"; fi
  done < <(_agent_files)
  trap restore_installed_agent EXIT
}

restore_installed_agent() {
  "$QXA_WINE_RUN" reg delete "$UNINSTALL_KEY" /f >/dev/null 2>&1 || true
  [[ -f "$_saved_agent/entry.reg" ]] && "$QXA_WINE_RUN" reg import "$(win_path "$_saved_agent/entry.reg")" >/dev/null 2>&1
  local f i=0
  while IFS= read -r f; do
    i=$((i + 1))
    if [[ -e "$_saved_agent/file$i" ]]; then mkdir -p "$(dirname "$f")"; mv "$_saved_agent/file$i" "$f"; fi
  done < <(_agent_files)
  rm -rf "$_saved_agent"
  true
}

# An uninstall entry of an installed agent.
put_uninstall_entry() {  # cust uuid, display version ("" for none)
  "$QXA_WINE_RUN" reg delete "$UNINSTALL_KEY" /f >/dev/null 2>&1 || true
  "$QXA_WINE_RUN" reg add "$UNINSTALL_KEY" /v MorvelExeCustUUID /t REG_SZ /d "$1" /f >/dev/null
  [[ -z "$2" ]] || "$QXA_WINE_RUN" reg add "$UNINSTALL_KEY" /v DisplayVersion /t REG_SZ /d "$2" /f >/dev/null
}

expect_no_log_line() {  # text
  local log; log=$(installer_log) || true
  ! text_has "$log" "$1" || { printf '%s\n' "$log" >&2; fail "log has a line with '$1'"; }
}
