#!/usr/bin/env bash
# The customisation embedded by qxa_cust is read by the installer: its values in the log, the
# extracted "VantorqAgent.ini" in the temporary folder; an installer without a customisation
# (100) or with one that is too small (101) ends through the failure ending, without a
# prompt in quiet mode and with one otherwise.
source "$(dirname "$0")/lib.sh"

work=$(mktemp -d /tmp/qxa-cust-e2e-XXXXXX)
trap 'rm -rf "$work"' EXIT
hide_installed_agent
trap 'restore_installed_agent; rm -rf "$work"' EXIT

# ---- a customised installer in quiet mode ----
printf '%s\r\n' '[Main]' 'UUID={E2E0C0DE-1111-4222-8333-444455556666}' 'CustTime=20261215120000' \
  'package_name=agent_setup.exe' 'ins_user=installer' 'ins_pass=plain-secret' 'ins_domain=.' \
  'MainTitle=E2E title' 'NotHookSrcName=kept as it is' \
  '[AgentCOMM]' 'ServerIP=127.0.0.1;127.0.0.2' 'OnlineServerIP=127.0.0.3' 'ServerPort=9988' 'WebPort=' \
  'KestoServerPort=0' 'KestoRepeaterBasePort=40000' >"$work/cust.ini"
customise "$work/raw/qxa_setup_net.exe" "$work/cust.ini" --raw

reset_installer_log
run_quiet_without_window "$work/raw/qxa_setup_net.exe"
expect_log_line "strCustGUID={E2E0C0DE-1111-4222-8333-444455556666},strCustTime=20261215120000,ServerIP=127.0.0.1;127.0.0.2,WebPort=80,strCustOnlineServerIP=127.0.0.3"
expect_log_line "get_file_from_pe_section qxa.ini to "
expect_log_line "update_judge OpenDir failed.err=2"  # nothing installed: on to the program files
expect_no_log_line "prepare_cust_ini_from_section failed"

# The section is copied out byte for byte, keys the installer does not use included.
ini_win=$(installer_log | sed -n 's/.*prepare_ini_from_section start,file=//p' | tr -d '\r' | awk 'NR == 1')
[[ "$ini_win" == *'\VantorqAgent.ini' ]] || fail "no extracted file named in the log: '$ini_win'"
extracted=$(prefix_path "$ini_win")
[[ -f "$extracted" ]] || fail "no $extracted"
"$QXA_WINE_RUN" "$QXA_CUST" extract --exe "$(win_path "$work/raw/qxa_setup_net.exe")" \
  --out "$(win_path "$work/embedded.ini")" >/dev/null
cmp -s "$extracted" "$work/embedded.ini" || fail "the extracted customisation differs from the embedded one"
grep -qF $'NotHookSrcName=kept as it is\r' "$extracted" || fail "an unused key did not reach $extracted"
# --raw keeps the password plain in the file; the installer reads it as empty (see the unit
# tests of the customisation reader: nothing of the run shows the password).
grep -qF $'ins_pass=plain-secret\r' "$extracted" || fail "--raw changed ins_pass"
[[ $code == "$EXIT_FAILURE_ENDING" ]] || fail "a customised run without a package ended with $code"

# Without --raw the encoded keys are not plain in the program file.
customise "$work/enc/qxa_setup_net.exe" "$work/cust.ini"
"$QXA_WINE_RUN" "$QXA_CUST" extract --exe "$(win_path "$work/enc/qxa_setup_net.exe")" \
  --out "$(win_path "$work/encoded.ini")" >/dev/null
! grep -qF 'plain-secret' "$work/encoded.ini" || fail "ins_pass was embedded in plain text"

# ---- no customisation: 100 ----
reset_installer_log
run_quiet_without_window "$QXA_INSTALLER"
[[ $code == "$EXIT_FAILURE_ENDING" ]] || fail "an installer without customisation ended with $code"
expect_log_line " ret 100"
expect_log_line "prepare_cust_ini_from_section failed,iRet=100"

# Outside quiet mode the missing customisation is told in a prompt (MSG_MUST_CUST).
reset_installer_log
start_window_watch
"$QXA_WINE_RUN" "$QXA_INSTALLER" &
installer=$!
answer_prompt Return >/dev/null
set +e; wait "$installer"; code=$?; set -e
seen=$(stop_window_watch)
[[ "$seen" == *Tips* && "$seen" == *qxa_setup_net* ]] || fail "a run with a window showed only: '$seen'"
[[ $code == "$EXIT_FAILURE_ENDING" ]] || fail "the prompted run ended with $code"
expect_log_line "prepare_cust_ini_from_section failed,iRet=100"

# ---- a customisation of 100 bytes: 101 ----
# qxa_cust refuses to write one, so the section's virtual size is cut to 100 afterwards.
python3 - "$work/raw/qxa_setup_net.exe" "$work/small.exe" <<'PY'
import struct, sys
img = bytearray(open(sys.argv[1], "rb").read())
pe = struct.unpack_from("<I", img, 0x3C)[0]
sections, optional_size = struct.unpack_from("<H", img, pe + 6)[0], struct.unpack_from("<H", img, pe + 20)[0]
table = pe + 24 + optional_size
for i in range(sections):
    header = table + 40 * i
    if img[header:header + 8].rstrip(b"\0") == b"qxa.ini":
        struct.pack_into("<I", img, header + 8, 100)
        break
else:
    sys.exit("no qxa.ini section")
open(sys.argv[2], "wb").write(img)
PY
mkdir -p "$work/small" && mv "$work/small.exe" "$work/small/qxa_setup_net.exe"
reset_installer_log
run_win "$work/small/qxa_setup_net.exe" /q
[[ $code == "$EXIT_FAILURE_ENDING" ]] || fail "a 100-byte customisation ended with $code"
expect_log_line "'size=100,Must Cust Error..."
expect_log_line "prepare_cust_ini_from_section failed,iRet=101"
echo "customisation: ok"
