# Sourced: the pieces of one end-to-end install, shared by scripts/run.sh and tests/e2e.
# Expects the Wine session (scripts/lib/wine_session.sh) to be started, and bash with set -e.
#
#   flow_init WORKDIR             where packages, certificates and logs go (FLOW_DIR)
#   flow_build_test_programs      agent package (exe and MSI) and the Root store helper
#   flow_publisher                the development ExpectedPublisher (config/product_settings.ini)
#   flow_start_server / flow_stop_server    package web server on 127.0.0.1 (FLOW_PORT)
#   flow_publish_package FILE CUSTTIME      serves FILE under the default package URL
#   flow_start_report_peer        management peer on 127.0.0.1 (FLOW_REPORT_PORT, FLOW_REPORTS)
#   flow_customise OUT INI        embeds INI into the installer (FLOW_INSTALLER)
#   flow_trust_test_root          puts the test root into the prefix's Root store
#   flow_run_installer EXE [args] runs it, sets FLOW_EXIT; the package records to FLOW_RECORD
#   flow_installer_log            the installer's log as UTF-8

_flow_lib_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
_flow_root=$(cd "$_flow_lib_dir/../.." && pwd)
# shellcheck source=pki.sh
source "$_flow_lib_dir/pki.sh"

FLOW_WINE=/usr/lib/wine/wine64
FLOW_CUST_TIME=${FLOW_CUST_TIME:-20240601120000}

flow_init() {  # workdir
  FLOW_DIR=$1
  mkdir -p "$FLOW_DIR/www/download/vqi" "$FLOW_DIR/bin"
  FLOW_RECORD="$FLOW_DIR/package_record.txt"
  FLOW_BUILD=${FLOW_BUILD:-$_flow_root/build/win64}
  FLOW_INSTALLER=${FLOW_INSTALLER:-$FLOW_BUILD/qxa_setup_net/qxa_setup_net.exe}
}

# Windows form of a Linux path (Wine maps / to drive Z:).
flow_win_path() { printf 'Z:%s' "${1//\//\\}"; }

flow_publisher() {
  sed -n 's/^ExpectedPublisher=//p' "$_flow_root/config/product_settings.ini" | tr -d '\r'
}

_flow_newer() { [[ ! -f "$1" || "$2" -nt "$1" ]]; }

flow_build_test_programs() {
  local cc=x86_64-w64-mingw32-gcc-posix src=$_flow_lib_dir/testpkg bin=$FLOW_DIR/bin
  if _flow_newer "$bin/agent.exe" "$src/agent_package.c"; then
    $cc -O2 -municode -static -o "$bin/agent.exe" "$src/agent_package.c"
  fi
  if _flow_newer "$bin/add_root_cert.exe" "$src/add_root_cert.c"; then
    $cc -O2 -municode -static -o "$bin/add_root_cert.exe" "$src/add_root_cert.c" -lcrypt32
  fi
  if _flow_newer "$bin/agent.msi" "$bin/agent.exe"; then
    (cd "$bin" && wixl -a x64 -D AgentExe=agent.exe -o agent.msi "$src/agent_package.wxs" 2>/dev/null)
  fi
  pki_make "$FLOW_DIR/pki" "$(flow_publisher)"
}

flow_start_server() {
  local port_file="$FLOW_DIR/server.port"
  rm -f "$port_file"
  : > "$FLOW_DIR/server.log"
  python3 "$_flow_lib_dir/package_server.py" "$FLOW_DIR/www" "$port_file" "$FLOW_DIR/server.log" &
  FLOW_SERVER_PID=$!
  local i
  for i in $(seq 100); do [[ -s "$port_file" ]] && break; sleep 0.1; done
  [[ -s "$port_file" ]] || { echo "package server did not start" >&2; return 1; }
  FLOW_PORT=$(cat "$port_file")
}

flow_stop_server() {
  if [[ -n "${FLOW_SERVER_PID:-}" ]]; then
    kill "$FLOW_SERVER_PID" 2>/dev/null || true
    wait "$FLOW_SERVER_PID" 2>/dev/null || true
    FLOW_SERVER_PID=""
  fi
}

# The default package file for this customisation time on 64-bit Windows.
flow_default_package_name() { printf 'qxa_setup64_%s.exe' "${1:-$FLOW_CUST_TIME}"; }

flow_publish_package() {  # file [custtime]; no file: nothing is served (a 404)
  local target
  target="$FLOW_DIR/www/download/vqi/$(flow_default_package_name "${2:-}")"
  rm -f "$target"
  [[ -n "$1" ]] && cp "$1" "$target"
  return 0
}

# A customisation INI on stdout: server 127.0.0.1 and the web port; extra "Key=Value" lines
# for [Main] may follow as arguments.
flow_cust_ini() {
  printf '[Main]\r\nUUID=5E0C2B7A-1D4F-4A8E-9C3B-7F2E1A6D0B58\r\nCustTime=%s\r\nMainTitle=VantorqAgent\r\n' \
    "$FLOW_CUST_TIME"
  local kv
  for kv in "$@"; do printf '%s\r\n' "$kv"; done
  printf '[AgentCOMM]\r\nServerIP=127.0.0.1\r\nServerPort=%s\r\nWebPort=%s\r\n' "${FLOW_REPORT_PORT:-8443}" "$FLOW_PORT"
}

# The management peer on 127.0.0.1 (FLOW_REPORT_PORT), appending every status report it
# receives to FLOW_DIR/reports.jsonl as one JSON line.
flow_pick_report_port() {
  FLOW_REPORT_PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
}

flow_start_report_peer() {
  [[ -n "${FLOW_REPORT_PORT:-}" ]] || flow_pick_report_port
  FLOW_REPORTS="$FLOW_DIR/reports.jsonl"
  : > "$FLOW_REPORTS"
  "$FLOW_WINE" "$FLOW_BUILD/tools/qxa_peer/qxa_peer.exe" mgmt --port "$FLOW_REPORT_PORT" --seconds 900 \
    --report-log "$(flow_win_path "$FLOW_REPORTS")" > "$FLOW_DIR/peer.out" 2>&1 &
  FLOW_PEER_PID=$!
  local i
  for i in $(seq 150); do grep -q listening "$FLOW_DIR/peer.out" 2>/dev/null && break; sleep 0.1; done
  grep -q listening "$FLOW_DIR/peer.out" || { echo "management peer did not start" >&2; return 1; }
}

flow_stop_report_peer() {
  if [[ -n "${FLOW_PEER_PID:-}" ]]; then
    kill "$FLOW_PEER_PID" 2>/dev/null || true
    wait "$FLOW_PEER_PID" 2>/dev/null || true
    FLOW_PEER_PID=""
  fi
}

flow_customise() {  # out ini
  local native=$_flow_root/build/native/tools/qxa_cust/qxa_cust
  local win=$FLOW_BUILD/tools/qxa_cust/qxa_cust.exe
  if [[ -x "$native" ]]; then
    "$native" embed --exe "$FLOW_INSTALLER" --ini "$2" --out "$1"
  else
    "$FLOW_WINE" "$win" embed --exe "$(flow_win_path "$FLOW_INSTALLER")" --ini "$(flow_win_path "$2")" \
      --out "$(flow_win_path "$1")"
  fi
}

flow_trust_test_root() {
  "$FLOW_WINE" "$FLOW_DIR/bin/add_root_cert.exe" "$(flow_win_path "$FLOW_DIR/pki/ca.der")"
}

flow_installer_log() {
  local f="$WINEPREFIX/drive_c/Log/$(basename "${FLOW_RUN_EXE%.exe}")_0.log"
  [[ -f "$f" ]] && iconv -f UTF-16LE -t UTF-8 "$f" | sed '1s/^\xEF\xBB\xBF//'
  return 0
}

flow_run_installer() {  # exe [args...]
  FLOW_RUN_EXE=$1; shift
  rm -f "$WINEPREFIX"/drive_c/Log/"$(basename "${FLOW_RUN_EXE%.exe}")"_*.log "$FLOW_RECORD"
  set +e
  QXA_PACKAGE_RECORD=$(flow_win_path "$FLOW_RECORD") timeout "${FLOW_TIMEOUT:-300}" \
    "$FLOW_WINE" "$FLOW_RUN_EXE" "$@"
  FLOW_EXIT=$?
  set -e
}
