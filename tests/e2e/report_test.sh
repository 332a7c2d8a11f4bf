#!/usr/bin/env bash
# Install status reports under Wine: an installer customised to report to a management
# peer on loopback, whose package cannot be fetched, reports steps 1 and 3; with the
# server down it logs one "try  report i_step=" line per step and goes on.
source "$(dirname "$0")/lib.sh"

work=$(mktemp -d /tmp/qxa-report-XXXXXX)
trap 'kill "$peer" 2>/dev/null || true; rm -rf "$work"' EXIT

make_installer() {  # port out.exe
  printf '[Main]\r\nUUID={E2E-REPORT}\r\nCustTime=20240101000000\r\nstr_x86_url=http://127.0.0.1:1/none.msi\r\nstr_x64_url=http://127.0.0.1:1/none.msi\r\n[AgentCOMM]\r\nServerIP=127.0.0.1;192.0.2.1\r\nServerPort=%s\r\nWebPort=1\r\n' "$1" >"$work/cust.ini"
  "$QXA_WINE_RUN" "$QXA_CUST" embed --exe "$(win_path "$QXA_INSTALLER")" --ini "$(win_path "$work/cust.ini")" \
    --out "$(win_path "$2")" || fail "qxa_cust embed failed"
}

# A free port for the peer.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
"$QXA_WINE_RUN" "$QXA_PEER" mgmt --port "$port" --seconds 300 --report-log "$(win_path "$work/reports.jsonl")" >"$work/peer.out" &
peer=$!
for _ in $(seq 100); do grep -q listening "$work/peer.out" 2>/dev/null && break; sleep 0.1; done
grep -q listening "$work/peer.out" || fail "the management peer did not start"

make_installer "$port" "$work/qxa_setup_net.exe"
reset_installer_log
set +e
timeout 300 "$QXA_WINE_RUN" "$work/qxa_setup_net.exe" /q
set -e
expect_log_line "connect ret 0"
steps=$(python3 -c 'import json,sys; print(" ".join(str(json.loads(l)["i_step"]) for l in open(sys.argv[1])))' "$work/reports.jsonl")
[[ $steps == "1 3" ]] || fail "reported steps '$steps', expected '1 3'"
guids=$(python3 -c 'import json,sys; print(len({json.loads(l)["str_install_guid"] for l in open(sys.argv[1])}))' "$work/reports.jsonl")
[[ $guids == 1 ]] || fail "one run must report one install GUID"

# Server down: the connect fails once and every step is still tried.
kill "$peer"; wait "$peer" 2>/dev/null || true
reset_installer_log
set +e
timeout 300 "$QXA_WINE_RUN" "$work/qxa_setup_net.exe" /q
set -e
[[ $(installer_log | grep -c "try  report i_step=") == 2 ]] || fail "expected two report attempts"
! text_has "$(installer_log)" "report_node:" || fail "no report may be sent while the server is down"
echo "report: ok"
