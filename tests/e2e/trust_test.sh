#!/usr/bin/env bash
# Packages that must never run: each ends with step 3 and exit code 1001, and the package
# never starts. The root import is tried once per run; the retry notice while attempts <= 6.
source "$(dirname "$0")/lib.sh"
e2e_flow_setup
w=$FLOW_DIR/trust
mkdir -p "$w"
pki=$FLOW_DIR/pki agent=$FLOW_DIR/bin/agent.exe
cp "$agent" "$w/unsigned.exe"
pki_sign "$pki" other "$agent" "$w/other_publisher.exe"
pki_sign "$pki" rogue "$agent" "$w/untrusted_root.exe"
pki_sign "$pki" expired "$agent" "$w/expired.exe"
# The expired certificate with a signing time inside its validity: the signer's own claim.
rm -f "$w/expired_backdated.exe"
osslsigncode sign -certs "$pki/expired.chain.pem" -key "$pki/expired.key" -h sha256 -n VantorqAgent \
  -time 1590000000 -in "$agent" -out "$w/expired_backdated.exe" >/dev/null
pki_sign "$pki" good "$agent" "$w/changed.exe"
printf 'X' | dd of="$w/changed.exe" bs=1 seek=1200 conv=notrunc 2>/dev/null

flow_cust_ini > "$w/cust.ini"
flow_customise "$w/qxa_setup_net.exe" "$w/cust.ini"
flow_cust_ini "str_x86_url=http://127.0.0.1:$FLOW_PORT/html/agent.exe" \
  "str_x64_url=http://127.0.0.1:$FLOW_PORT/html/agent.exe" > "$w/cust_html.ini"
flow_customise "$w/qxa_setup_net_html.exe" "$w/cust_html.ini"

expect_rejected() {  # case
  [[ $FLOW_EXIT == "$FAILURE_EXIT" ]] || { flow_installer_log >&2; fail "$1: exit code $FLOW_EXIT, want 1001 (status $FAILURE_EXIT)"; }
  expect_flow_log "try  report i_step=3"
  expect_flow_log "get_down_url failed "
  [[ ! -f "$FLOW_RECORD" ]] || fail "$1: the package ran"
  (($(count_log_lines "Import_Root_CA ret") <= 1)) || fail "$1: root import tried more than once"
}

# case            package file             a line the signer check must log
cases=(
  "unsigned        unsigned.exe             test_pe_file_signed ret -1, str_company="
  "other_publisher other_publisher.exe      signer is not the publisher,str_company=Other Test Publisher"
  "untrusted_root  untrusted_root.exe       test_pe_file_signed ret 103, str_company=$(flow_publisher)"
  "expired         expired.exe              test_pe_file_signed ret 103, str_company=$(flow_publisher)"
  "backdated       expired_backdated.exe    test_pe_file_signed ret 103, str_company=$(flow_publisher)"
  "changed         changed.exe              test_pe_file_signed ret 103, str_company=$(flow_publisher)"
)
for c in "${cases[@]}"; do
  read -r name file line <<<"$c"
  flow_publish_package "$w/$file"
  flow_run_installer "$w/qxa_setup_net.exe" /q
  expect_rejected "$name"
  expect_flow_log "$line"
  # Every download of this run failed the check, the first one also imported the root.
  [[ $(count_log_lines "Import_Root_CA ret") == 1 ]] || fail "$name: root import not tried once"
  (($(count_log_lines "test_pe_file_signed ret") >= 2)) || fail "$name: fewer than two checks"
  echo "trust: $name rejected"
  if [[ $name == unsigned ]]; then
    # The carried root was written out of the resources and is in the Root store (1001 or
    # 1002), so the check ran a second time.
    expect_flow_log "Import_Root_CA ret 100"
    expect_flow_log "test_pe_file_signed2 ret -1, str_company="
  fi
done

# The retry notice follows every failed check while the attempt count is 6 or less.
notices=$(flow_installer_log | sed -n 's/.*retry notice,attempt=\([0-9]*\).*/\1/p' | sort -un | tr '\n' ' ')
[[ -n "$notices" ]] || fail "no retry notice"
for n in $notices; do ((n >= 1 && n <= 6)) || fail "retry notice for attempt $n"; done

# Nothing at the URL: the server answers 404 with a page, which is no package.
flow_publish_package ""
flow_run_installer "$w/qxa_setup_net.exe" /q
expect_rejected "404"
echo "trust: 404 rejected"

# An explicit URL that answers an HTML page with status 200 is checked like any package.
flow_run_installer "$w/qxa_setup_net_html.exe" /q
expect_rejected "html page"
expect_flow_log "test_pe_file_signed ret -1"
echo "trust: html page rejected"
echo "trust: ok"
