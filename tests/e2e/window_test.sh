#!/usr/bin/env bash
# The progress window on a real (virtual) display: it shows up centred and drawn, in English
# and in Chinese (screenshots kept as artefacts, not compared pixel for pixel), dragging the
# caption strip moves it, pressing close and releasing elsewhere does nothing, close then No
# keeps the installer running, close then Yes ends it with exit code 0, and in quiet mode
# the window exists but stays hidden.
#
# The installer is customised to fetch its package from a local server that answers with a
# long body and sends it a byte at a time, so it stays busy downloading while the window is
# exercised.
#
# Needs: QXA_INSTALLER, QXA_WINE_RUN, the Wine session of scripts/test.sh (DISPLAY, prefix
# with fonts), xdotool, ImageMagick, python3. The customisation tool is QXA_CUST, else the
# qxa_cust.exe of the same build. Screenshots go to QXA_ARTIFACTS_DIR (default: the build
# folder's e2e_artifacts/window).
source "$(dirname "$0")/lib.sh"
: "${DISPLAY:?needs an X display}"

build_dir=${QXA_BUILD_DIR:-$(dirname "$(dirname "$QXA_INSTALLER")")}
cust_tool=${QXA_CUST:-$build_dir/tools/qxa_cust/qxa_cust.exe}
artifacts=${QXA_ARTIFACTS_DIR:-$build_dir/e2e_artifacts/window}
mkdir -p "$artifacts"
work=$(mktemp -d /tmp/qxa-window-XXXXXX)
server_pid=""
installer_pid=""

cleanup() {
  set +e  # a process that is already gone must not stop the rest of the clean-up
  [[ -n "$installer_pid" ]] && kill "$installer_pid" 2>/dev/null
  [[ -n "$server_pid" ]] && kill "$server_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# ---- a package server that never finishes ------------------------------------------------
cat > "$work/trickle.py" <<'PY'
import socket, sys, threading, time
srv = socket.socket(); srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
srv.bind(("127.0.0.1", 0)); srv.listen(16)
open(sys.argv[1], "w").write(str(srv.getsockname()[1]))
def serve(c):
    try:
        c.recv(65536)
        c.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                  b"Content-Length: 100000000\r\nConnection: close\r\n\r\n")
        while True:
            c.sendall(b"\0"); time.sleep(0.5)
    except OSError:
        pass
    finally:
        c.close()
while True:
    c, _ = srv.accept()
    threading.Thread(target=serve, args=(c,), daemon=True).start()
PY
python3 "$work/trickle.py" "$work/port" &
server_pid=$!
for _ in $(seq 50); do [[ -s "$work/port" ]] && break; sleep 0.1; done
port=$(cat "$work/port")
[[ -n "$port" ]] || fail "the package server did not start"

# ---- the customised installer -----------------------------------------------------------
# Reports go to a closed port (refused at once); the package comes from the trickle server.
printf '%s\r\n' "[AgentCOMM]" "ServerIP=127.0.0.1" "ServerPort=9" "WebPort=$port" \
  "[Main]" "UUID=0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0" "CustTime=20260101120000" \
  "package_name=VantorqAgent" "str_x86_url=http://127.0.0.1:$port/VantorqAgent_setup.exe" \
  "str_x64_url=http://127.0.0.1:$port/VantorqAgent_setup.exe" "UseKestoDwn=0" \
  "MainTitle=VantorqAgent Setup" > "$work/cust.ini"
installer="$work/qxa_setup_net.exe"
if [[ "$cust_tool" == *.exe ]]; then
  "$QXA_WINE_RUN" "$cust_tool" embed --exe "$(win_path "$QXA_INSTALLER")" --ini "$(win_path "$work/cust.ini")" \
    --out "$(win_path "$installer")" >/dev/null
else
  "$cust_tool" embed --exe "$QXA_INSTALLER" --ini "$work/cust.ini" --out "$installer" >/dev/null
fi
[[ -f "$installer" ]] || fail "customisation failed"

# ---- helpers ------------------------------------------------------------------------------
installer_env=()  # extra environment for the next start
start_installer() {  # [args...]
  env "${installer_env[@]}" "$QXA_WINE_RUN" "$installer" "$@" &
  installer_pid=$!
}

running() { kill -0 "$installer_pid" 2>/dev/null; }

# Waits for the installer to end and sets exit_code; false when it is still running.
wait_exit() {  # seconds
  for _ in $(seq $(($1 * 10))); do running || break; sleep 0.1; done
  running && return 1
  exit_code=0
  wait "$installer_pid" || exit_code=$?
  installer_pid=""
}

# The installer's window once it is mapped at its full size: prints "id x y w h". Wine may
# replace the X window behind it early on, so an answer counts only when it holds for a
# moment; callers look the window up afresh instead of keeping the id.
find_window() {
  local id geometry X Y WIDTH HEIGHT SCREEN WINDOW last=""
  for _ in $(seq 300); do
    for id in $(xdotool search --onlyvisible --name '^qxa_setup_net$' 2>/dev/null); do
      geometry=$(xdotool getwindowgeometry --shell "$id" 2>/dev/null) || continue
      eval "$geometry"
      if [[ $WIDTH == 490 && $HEIGHT == 190 ]]; then
        if [[ "$last" == "$id $X $Y" ]]; then echo "$id $X $Y $WIDTH $HEIGHT"; return 0; fi
        last="$id $X $Y"
        break
      fi
    done
    sleep 0.2
  done
  return 1
}

geometry_of_window() {  # prints "x y"
  local id x y w h
  read -r id x y w h < <(find_window) || return 1
  echo "$x $y"
}

# The message box of the close confirmation (no window manager: found by its window name).
find_warning() {  # seconds
  local ids
  for _ in $(seq $(($1 * 10))); do
    ids=$(xdotool search --onlyvisible --name '^FBI Warning$' 2>/dev/null || true)
    if [[ -n "$ids" ]]; then echo "${ids%%$'\n'*}"; return 0; fi
    sleep 0.1
  done
  return 1
}

# Answers the message box with a key (its button's mnemonic): focus, then a real key press,
# again if a box that has only just appeared missed it. False when the box stays.
answer() {  # box key
  for _ in 1 2 3 4 5; do
    sleep 0.5
    xdotool windowfocus --sync "$1" 2>/dev/null || true
    xdotool key "$2"
    sleep 0.5
    find_warning 1 >/dev/null || return 0
  done
  return 1
}

click_at() { xdotool mousemove "$1" "$2" sleep 0.2 click 1; }

# Screenshot of the window's area; checks that it is drawn (mostly the product's blue).
screenshot() {  # name x y
  local shot="$artifacts/$1.png"
  import -window root -crop "490x190+$2+$3" +repage "$shot"
  local mean_b mean_r
  mean_b=$(convert-im6.q16 "$shot" -format '%[fx:int(255*mean.b)]' info:)
  mean_r=$(convert-im6.q16 "$shot" -format '%[fx:int(255*mean.r)]' info:)
  ((mean_b > 90 && mean_b > mean_r + 40)) || fail "$1: the window does not look drawn (mean blue $mean_b, red $mean_r)"
  echo "screenshot: $shot"
}

# ---- English: drawn, centred, drag, press-and-slide, close then No, close then Yes ------------
start_installer
read -r win x y w h < <(find_window) || fail "the window never appeared at 490x190"
sleep 1.5  # a few animation ticks
screen_w=$(xdotool getdisplaygeometry | cut -d' ' -f1)
((x > (screen_w - w) / 2 - 20 && x < (screen_w - w) / 2 + 20)) || fail "window not centred: x=$x"
screenshot window_en "$x" "$y"

# Drag from the caption strip: the window follows.
xdotool mousemove $((x + 120)) $((y + 12)) sleep 0.2 mousedown 1 sleep 0.2 \
  mousemove $((x + 150)) $((y + 30)) sleep 0.2 mousemove $((x + 180)) $((y + 52)) sleep 0.3 mouseup 1
sleep 0.5
read -r nx ny < <(geometry_of_window) || fail "the window went away"
((nx >= x + 40 && ny >= y + 25)) || fail "dragging the caption did not move the window ($x,$y -> $nx,$ny)"
x=$nx y=$ny

# Pressing on the body (below the strip) does not drag.
xdotool mousemove $((x + 120)) $((y + 60)) sleep 0.2 mousedown 1 sleep 0.2 \
  mousemove $((x + 170)) $((y + 100)) sleep 0.3 mouseup 1
sleep 0.5
read -r nx ny < <(geometry_of_window) || fail "the window went away"
[[ "$nx $ny" == "$x $y" ]] || fail "the body dragged the window ($x,$y -> $nx,$ny)"

# Close pressed, released elsewhere: no confirmation, still running.
close_x=$((x + 470)) close_y=$((y + 14))
xdotool mousemove "$close_x" "$close_y" sleep 0.3 mousedown 1 sleep 0.3 \
  mousemove $((x + 200)) $((y + 100)) sleep 0.3 mouseup 1
find_warning 2 >/dev/null && fail "releasing outside the close button asked to close"
running || fail "the installer ended after a press released outside the close button"

# Close, then No: still running.
click_at "$close_x" "$close_y"
box=$(find_warning 10) || fail "the close confirmation did not appear"
answer "$box" n || fail "the confirmation stayed open after No"
sleep 1
running || fail "answering No ended the installer"
xdotool search --onlyvisible --name '^qxa_setup_net$' >/dev/null || fail "the window went away after No"

# Close, then Yes: the installer ends with 0.
click_at "$close_x" "$close_y"
box=$(find_warning 10) || fail "the close confirmation did not appear a second time"
answer "$box" y || fail "the confirmation stayed open after Yes"
wait_exit 20 || fail "answering Yes did not end the installer"
[[ $exit_code == 0 ]] || fail "closing through the confirmation ended with $exit_code, not 0"

# ---- Chinese -------------------------------------------------------------------------------
# Wine takes the user interface language (2052) from LC_ALL.
installer_env=(LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8)
start_installer
installer_env=()
read -r win x y w h < <(find_window) || fail "the Chinese window never appeared"
sleep 1.5
screenshot window_zh "$x" "$y"
click_at $((x + 470)) $((y + 14))
box=$(find_warning 10) || fail "the Chinese close confirmation did not appear"
import -window root "$artifacts/close_confirmation_zh.png"
answer "$box" y || fail "the Chinese confirmation stayed open after Yes"
wait_exit 20 || fail "the Chinese installer did not end after Yes"
[[ $exit_code == 0 ]] || fail "Chinese run ended with $exit_code"

# ---- quiet mode: the window exists, hidden --------------------------------------------------
start_installer /q
for _ in $(seq 100); do xdotool search --name '^qxa_setup_net$' >/dev/null 2>&1 && break; sleep 0.1; done
xdotool search --name '^qxa_setup_net$' >/dev/null 2>&1 || fail "quiet mode made no window"
sleep 1
xdotool search --onlyvisible --name '^qxa_setup_net$' >/dev/null 2>&1 && fail "quiet mode showed the window"
running || fail "the quiet installer ended early"
kill "$installer_pid" 2>/dev/null || true; wait "$installer_pid" 2>/dev/null || true; installer_pid=""

echo "window: ok (screenshots in $artifacts)"
