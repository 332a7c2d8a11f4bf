#!/usr/bin/env bash
# The main job: builds the Windows x86_64 installer and runs it under wine64 with its
# window on the user's X display (or a private Xvfb one), then prints the outcome and
# the installer's log. Set-up is included.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

bash scripts/install_deps.sh
bash scripts/build_cross_deps.sh
cmake --preset win64 >/dev/null
cmake --build build/win64 -j"$jobs" --target qxa_setup_net

# shellcheck source=lib/wine_session.sh
source scripts/lib/wine_session.sh
wine_session_start "${QXA_WINEPREFIX:-/tmp/qxa-wine-run}"
trap wine_session_stop EXIT

installer=build/win64/qxa_setup_net/qxa_setup_net.exe
log_file="$WINEPREFIX/drive_c/Log/qxa_setup_net_0.log"
rm -f "$WINEPREFIX"/drive_c/Log/qxa_setup_net_*.log

echo "run: starting $installer on display $DISPLAY"
set +e
scripts/wine_run.sh "$installer" "$@"
code=$?
set -e
echo "run: installer exit code $code"
echo "run: installer log ($log_file):"
if [[ -f "$log_file" ]]; then
  iconv -f UTF-16LE -t UTF-8 "$log_file" | sed '1s/^\xEF\xBB\xBF//'
else
  echo "  (no log written)"
fi
