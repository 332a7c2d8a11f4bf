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

expect_log_line() {  # text
  installer_log | grep -qF -- "$1" || { installer_log >&2 || true; fail "log has no line with '$1'"; }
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
  flow_installer_log | grep -qF -- "$1" || { flow_installer_log >&2; fail "log has no line with '$1'"; }
}

# The failure ending's exit code 1001 as a POSIX exit status shows it (its low 8 bits).
readonly FAILURE_EXIT=$((1001 & 255))
