#!/usr/bin/env bash
# Start-up under Wine: the log is written, a run ends with its exit code (an installer
# without a customisation ends through the failure ending: 1001), and a second instance
# ends at once with exit code 0.
source "$(dirname "$0")/lib.sh"

reset_installer_log
set +e
"$QXA_WINE_RUN" "$QXA_INSTALLER" /q
code=$?
set -e
[[ $code == "$EXIT_FAILURE_ENDING" ]] || fail "quiet run without a customisation ended with $code"
expect_log_line "][I]start..."

# Another installer holds the single-instance object: this one must leave at once.
stop_file=$(mktemp -u /tmp/qxa-hold-XXXXXX)
"$QXA_WINE_RUN" "$QXA_HOLD_INSTANCE" "$(win_path "$stop_file")" &
holder=$!
for _ in $(seq 100); do [[ -f "$stop_file.held" ]] && break; sleep 0.1; done
[[ -f "$stop_file.held" ]] || fail "the holder never took the single-instance object"
reset_installer_log
set +e
timeout 60 "$QXA_WINE_RUN" "$QXA_INSTALLER"
code=$?
set -e
touch "$stop_file"; wait "$holder" || true; rm -f "$stop_file" "$stop_file.held"
[[ $code == 0 ]] || fail "second instance ended with $code"
expect_log_line "take_owner failed..."
echo "startup: ok"
