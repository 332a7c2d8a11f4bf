#!/usr/bin/env bash
# A real install end to end: the installer fetches a package signed by the product's
# publisher under the trusted test root from a local web server, checks it and runs it
# with the right command line.
source "$(dirname "$0")/lib.sh"
e2e_flow_setup
w=$FLOW_DIR/install
mkdir -p "$w"
pki_sign "$FLOW_DIR/pki" good "$FLOW_DIR/bin/agent.exe" "$w/agent_good.exe"
flow_publish_package "$w/agent_good.exe"
flow_cust_ini > "$w/cust.ini"
flow_customise "$w/qxa_setup_net.exe" "$w/cust.ini"

package_path() {  # the local package path from the log's download line
  flow_installer_log | sed -n 's/.*\]try to download .* to \(.*\)$/\1/p' | awk 'NR == 1' | tr -d '\r'
}

# Quiet: the package gets the installer's command line, "/NoQueryBox" and " /q /s".
flow_run_installer "$w/qxa_setup_net.exe" /q
[[ $FLOW_EXIT == 0 ]] || { flow_installer_log >&2; fail "quiet install ended with $FLOW_EXIT"; }
expect_flow_log "test_pe_file_signed ret 0, str_company=$(flow_publisher)"
expect_flow_log "try  report i_step=2"
expect_flow_log "try  report i_step=4"
expect_flow_log "insalled end "
path=$(package_path)
[[ "$path" == *'\qxa_setup64_'"$FLOW_CUST_TIME"'.exe' ]] || fail "unexpected package path '$path'"
[[ -f "$FLOW_RECORD" ]] || fail "the package did not run"
want="\"$path\" /q /NoQueryBox /q /s"
got=$(tr -d '\r' < "$FLOW_RECORD")
[[ "$got" == "$want" ]] || fail "package command line '$got', want '$want'"
[[ $(count_log_lines "Import_Root_CA ret") == 0 ]] || fail "the root import ran for an accepted package"

# With its window (on the session's display) and "/NoQueryBox" given: passed on once.
flow_run_installer "$w/qxa_setup_net.exe" /NoQueryBox
[[ $FLOW_EXIT == 0 ]] || { flow_installer_log >&2; fail "install with window ended with $FLOW_EXIT"; }
got=$(tr -d '\r' < "$FLOW_RECORD")
[[ "$got" == "\"$(package_path)\" /NoQueryBox" ]] || fail "package command line '$got'"

# A package that fails (exit code 1) is step 5 and the failure ending.
QXA_PACKAGE_EXIT=1 flow_run_installer "$w/qxa_setup_net.exe" /q
[[ $FLOW_EXIT == "$FAILURE_EXIT" ]] || { flow_installer_log >&2; fail "failing package: exit $FLOW_EXIT"; }
expect_flow_log "try  report i_step=5"
expect_flow_log "insatll failed "
[[ -f "$FLOW_RECORD" ]] || fail "the failing package did not run"

# Explicit package URLs: only that URL is tried, and the package is checked all the same.
cp "$w/agent_good.exe" "$FLOW_DIR/www/explicit_agent.exe"
flow_cust_ini "str_x86_url=http://127.0.0.1:$FLOW_PORT/explicit_agent.exe" \
  "str_x64_url=http://127.0.0.1:$FLOW_PORT/explicit_agent.exe" > "$w/cust_explicit.ini"
flow_customise "$w/qxa_setup_net_explicit.exe" "$w/cust_explicit.ini"
flow_run_installer "$w/qxa_setup_net_explicit.exe" /q
[[ $FLOW_EXIT == 0 ]] || { flow_installer_log >&2; fail "explicit URL install ended with $FLOW_EXIT"; }
[[ $(count_log_lines "]try to download ") == 1 ]] || fail "more than the explicit URL was tried"
expect_flow_log "test_pe_file_signed ret 0, str_company=$(flow_publisher)"
[[ -f "$FLOW_RECORD" ]] || fail "the explicit package did not run"
echo "install: ok"
