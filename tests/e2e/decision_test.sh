#!/usr/bin/env bash
# The install decision under Wine, with an installed agent's uninstall entry in the
# prefix's registry and the prompts answered on the display: refusals end through the
# failure ending with the decision's log lines; quiet mode asks nothing; absent-only mode
# with an agent present ends with -3 without a prompt.
source "$(dirname "$0")/lib.sh"

work=$(mktemp -d /tmp/qxa-decision-e2e-XXXXXX)
hide_installed_agent
trap 'restore_installed_agent; rm -rf "$work"' EXIT

guid='{D1C1510E-AAAA-4BBB-8CCC-0123456789AB}'
cust_ini() {  # file [extra [Main] lines...]
  local out=$1; shift
  printf '%s\r\n' '[Main]' "UUID=$guid" 'CustTime=20261215120000' "$@" \
    '[AgentCOMM]' 'ServerIP=127.0.0.1' 'ServerPort=9988' >"$out"
}
cust_ini "$work/exe.ini" 'package_name=agent_setup.exe' 'UserTips=customisations are longer than 100 bytes'
customise "$work/exe/qxa_setup_net.exe" "$work/exe.ini"
cust_ini "$work/msi.ini" 'str_x86_url=http://127.0.0.1/agent_x86.MSI' 'str_x64_url=http://127.0.0.1/agent_x64.msi'
customise "$work/msi/qxa_setup_net.exe" "$work/msi.ini"
exe_installer="$work/exe/qxa_setup_net.exe"
msi_installer="$work/msi/qxa_setup_net.exe"

# ---- another customisation installed: asked, and refused ----
put_uninstall_entry '{07HER000-0000-4000-8000-000000000000}' 3.5.6200.1
reset_installer_log
installer_full_exit_code "$exe_installer" >"$work/code" &
runner=$!
answer_prompt n >/dev/null
wait "$runner"
[[ $(cat "$work/code") == 1001 ]] || fail "a refused install ended with $(cat "$work/code")"
expect_log_line "update_judge,strCustGUID=$guid,OldCustGUID={07HER000-0000-4000-8000-000000000000}"
expect_log_line "Artificial  exit"
expect_log_line "prepare_cust_ini_from_section failed,iRet=-1"

# ---- the same in quiet mode: nothing asked, the install goes on ----
reset_installer_log
run_quiet_without_window "$exe_installer"
expect_log_line "OldCustGUID={07HER000-0000-4000-8000-000000000000}"
expect_no_log_line "prepare_cust_ini_from_section failed"

# ---- absent-only mode with an agent present: -3, nothing asked even outside quiet mode ----
reset_installer_log
start_window_watch
run_win "$exe_installer" /v
seen=$(stop_window_watch)
[[ "$seen" != *Tips* ]] || fail "absent-only mode asked"
[[ $code == "$EXIT_FAILURE_ENDING" ]] || fail "absent-only mode with an agent ended with $code"
expect_log_line "update_judge ret 1"
expect_log_line "prepare_cust_ini_from_section failed,iRet=-3"

# ---- the same customisation (other letter case) installed: Yes, then No to the second question ----
put_uninstall_entry "${guid,,}" 9.0.0.0
reset_installer_log
"$QXA_WINE_RUN" "$exe_installer" &
runner=$!
first=$(answer_prompt y)
answer_prompt n "$first" >/dev/null
set +e; wait "$runner"; code=$?; set -e
[[ $code == "$EXIT_FAILURE_ENDING" ]] || fail "keeping the installed agent ended with $code"
expect_log_line "current version have already setup  exit"
expect_log_line "prepare_cust_ini_from_section failed,iRet=-2"

# ---- an MSI customisation meeting the same customisation, quiet: refused without a prompt ----
reset_installer_log
start_window_watch
run_win "$msi_installer" -q
seen=$(stop_window_watch)
[[ -z "$seen" ]] || fail "quiet mode showed: $seen"
[[ $code == "$EXIT_FAILURE_ENDING" ]] || fail "the MSI refusal ended with $code"
expect_log_line "Check current version have already setup!"
expect_log_line "prepare_cust_ini_from_section failed,iRet=-2"
echo "decision: ok"
