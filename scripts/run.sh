#!/usr/bin/env bash
# The main job: builds the Windows x86_64 installer and performs a real install under wine64.
# A test root CA and a code-signing certificate for the development ExpectedPublisher are
# made, a tiny agent package is built and signed, a local web server serves it under the
# default package URL, the installer is customised for that server, the test root is put
# into the Wine prefix's Root store, and the installer runs with its window on the user's X
# display (or a private Xvfb one). Prints the outcome, the package's recorded command line
# and the installer's log. Set-up is included. Extra arguments go to the installer.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
started=$(date +%s)

bash scripts/install_deps.sh
bash scripts/build_cross_deps.sh
cmake --preset win64 >/dev/null
cmake --build build/win64 -j"$jobs" --target qxa_setup_net qxa_cust qxa_peer

# Certificates go into the prefix's registry: the server must exit after each process so
# that they persist (see scripts/lib/wine_session.sh).
export QXA_PERSISTENT_WINESERVER=0
# shellcheck source=lib/wine_session.sh
source scripts/lib/wine_session.sh
# shellcheck source=lib/install_flow.sh
source scripts/lib/install_flow.sh
wine_session_start "${QXA_WINEPREFIX:-/tmp/qxa-wine-run}"
cleanup() { flow_stop_report_peer; flow_stop_server; wine_session_stop; }
trap cleanup EXIT

flow_init "$PWD/build/win64/run_work"
echo "run: test certificates for '$(flow_publisher)' and the agent package"
flow_build_test_programs
pki_sign "$FLOW_DIR/pki" good "$FLOW_DIR/bin/agent.exe" "$FLOW_DIR/agent_signed.exe"
flow_start_server
flow_pick_report_port
flow_publish_package "$FLOW_DIR/agent_signed.exe"
echo "run: package served at http://127.0.0.1:$FLOW_PORT/vqi/download/downloadAgent.htm?file=download/vqi/$(flow_default_package_name)"
flow_cust_ini > "$FLOW_DIR/cust.ini"
installer="$FLOW_DIR/qxa_setup_net.exe"
flow_customise "$installer" "$FLOW_DIR/cust.ini"
flow_trust_test_root
/usr/lib/wine/wineserver -w
# Started only now: while it runs the server stays up, and the Root store change above
# persists only once the server has exited.
flow_start_report_peer
echo "run: management peer listening on 127.0.0.1:$FLOW_REPORT_PORT"

echo "run: starting $installer on display $DISPLAY"
flow_run_installer "$installer" "$@"
flow_stop_report_peer
/usr/lib/wine/wineserver -w
case $FLOW_EXIT in
  0) echo "run: outcome: installed (exit code 0)" ;;
  $((1001 & 255))) echo "run: outcome: failed (exit code 1001, the failure ending)" ;;
  *) echo "run: outcome: exit status $FLOW_EXIT" ;;
esac
if [[ -f "$FLOW_RECORD" ]]; then
  echo "run: the package ran with: $(tr -d '\r' < "$FLOW_RECORD")"
else
  echo "run: the package did not run"
fi
echo "run: status reports received by the management peer ($FLOW_REPORTS):"
sed 's/^/  /' "$FLOW_REPORTS"
echo "run: installer log:"
flow_installer_log | sed 's/^/  /'
echo "run: $(($(date +%s) - started)) s in all; installer $(stat -c %s "$FLOW_INSTALLER") bytes"
