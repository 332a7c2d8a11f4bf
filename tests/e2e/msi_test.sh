#!/usr/bin/env bash
# An MSI package: signed by the publisher, installed through msiexec /qn; the installer
# waits until a process named like the agent appears, then deletes the package and ends.
source "$(dirname "$0")/lib.sh"
e2e_flow_setup
w=$FLOW_DIR/msi
mkdir -p "$w" "$FLOW_DIR/www/msi"
pki_sign "$FLOW_DIR/pki" good "$FLOW_DIR/bin/agent.msi" "$FLOW_DIR/www/msi/agent.msi"
url="http://127.0.0.1:$FLOW_PORT/msi/agent.msi"
flow_cust_ini "str_x86_url=$url" "str_x64_url=$url" > "$w/cust.ini"
flow_customise "$w/qxa_setup_net.exe" "$w/cust.ini"
installed="$WINEPREFIX/drive_c/Program Files/QXA Test Agent/qxa_test_agent.exe"
rm -f "$installed"

(flow_run_installer "$w/qxa_setup_net.exe" /q; exit "$FLOW_EXIT") &
runner=$!
# msiexec installs the package; then the "agent" starts.
for _ in $(seq 600); do [[ -f "$installed" ]] && break; sleep 0.1; done
[[ -f "$installed" ]] || { kill "$runner"; flow_installer_log >&2; fail "msiexec did not install the package"; }
cp "$FLOW_DIR/bin/agent.exe" "$w/VantorqAgent.exe"
QXA_PACKAGE_RECORD= "$FLOW_WINE" "$w/VantorqAgent.exe" --stay 30 &
agent=$!
set +e; wait "$runner"; code=$?; set -e
kill "$agent" 2>/dev/null || true; wait "$agent" 2>/dev/null || true
FLOW_RUN_EXE=$w/qxa_setup_net.exe
log=$(flow_installer_log)
[[ $code == 0 ]] || { echo "$log" >&2; fail "MSI install ended with $code"; }
grep -qF "msiexec.exe\" /qn /i " <<<"$log" || { echo "$log" >&2; fail "no msiexec launch in the log"; }
grep -qF "try  report i_step=4" <<<"$log" || { echo "$log" >&2; fail "no step 4 after the agent appeared"; }
grep -qF "insalled end " <<<"$log" || fail "the run did not end normally"
path=$(sed -n 's/.*\]try to download .* to \(.*\)$/\1/p' <<<"$log" | awk 'NR == 1' | tr -d '\r')
[[ "$path" == *'\agent.msi' ]] || fail "unexpected package path '$path'"
linux_path=$("$FLOW_WINE" winepath -u "$path" 2>/dev/null)
[[ ! -e "$linux_path" ]] || fail "the package was not deleted"

"$FLOW_WINE" msiexec /qn /x "$(flow_win_path "$FLOW_DIR/www/msi/agent.msi")" >/dev/null 2>&1 || true
echo "msi: ok"
