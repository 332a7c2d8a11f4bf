# Sourced by the scripts that run the Windows build: prepares a private Wine prefix, an X
# display and a persistent wineserver, and tears them down again.
#
#   wine_session_start [prefix]   exports WINEPREFIX, WINEDEBUG, WINEDLLOVERRIDES, DISPLAY
#   wine_session_stop
#
# The prefix is booted before any test runs (a first boot inside ctest can hold its
# output pipe), gets Tahoma and a CJK font so that the window's text always has glyphs,
# and maps the "宋体" family to the CJK font as a Chinese Windows would provide it.

_qxa_xvfb_pid=""
_qxa_wineserver_started=""

wine_session_start() {
  export WINEPREFIX=${1:-${WINEPREFIX:-/tmp/qxa-wine-$(id -u)}}
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="winedbg.exe=d;mscoree,mshtml="
  local wine=/usr/lib/wine/wine64

  if [[ -z "${DISPLAY:-}" ]]; then
    local n
    for n in $(seq 90 120); do
      [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] && continue
      Xvfb ":$n" -screen 0 1024x768x24 -noreset -nolisten tcp >/dev/null 2>&1 &
      _qxa_xvfb_pid=$!
      export DISPLAY=":$n"
      break
    done
    local i
    for i in $(seq 50); do [[ -e /tmp/.X11-unix/X${DISPLAY#:} ]] && break; sleep 0.1; done
  fi

  if [[ ! -f "$WINEPREFIX/.qxa-ready2" ]]; then
    mkdir -p "$WINEPREFIX"
    "$wine" wineboot -i >/dev/null 2>&1 || true
    /usr/lib/wine/wineserver -w
    local fonts="$WINEPREFIX/drive_c/windows/Fonts"
    mkdir -p "$fonts"
    cp /usr/share/wine/fonts/tahoma*.ttf "$fonts/" 2>/dev/null || true
    cp /usr/share/fonts/truetype/wqy/wqy-zenhei.ttc "$fonts/" 2>/dev/null || true
    "$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' \
      /v '宋体' /t REG_SZ /d 'WenQuanYi Zen Hei' /f >/dev/null 2>&1 || true
    "$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' \
      /v 'SimSun' /t REG_SZ /d 'WenQuanYi Zen Hei' /f >/dev/null 2>&1 || true
    # Under a Chinese code page (LC_ALL=zh_CN.UTF-8, the tests' way to a 2052 UI language)
    # the substitutes above are not listed as families; Wine's own font replacements are.
    # Imported from a UTF-16 file so the family name survives the command line's code page.
    local reg="$WINEPREFIX/qxa-font-replacements.reg"
    printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n"宋体"="WenQuanYi Zen Hei"\r\n"SimSun"="WenQuanYi Zen Hei"\r\n' |
      iconv -f UTF-8 -t UTF-16LE | { printf '\xff\xfe'; cat; } > "$reg"
    "$wine" regedit /S "Z:${reg//\//\\}" >/dev/null 2>&1 || true
    /usr/lib/wine/wineserver -w
    touch "$WINEPREFIX/.qxa-ready2"
  fi

  # A persistent server makes each process start in ~0.1 s instead of ~2 s.
  if [[ "${QXA_PERSISTENT_WINESERVER:-1}" == 1 ]]; then
    /usr/lib/wine/wineserver -p >/dev/null 2>&1 && _qxa_wineserver_started=1
  fi
  # The first process of a server starts Wine's services, which live as long as the server
  # and keep the standard handles they inherited: start them here, on /dev/null, so that
  # no test runner waits on a pipe that a service holds open.
  if [[ -n "$_qxa_wineserver_started" ]]; then
    "$wine" cmd.exe /c exit 0 </dev/null >/dev/null 2>&1 || true
  fi
}

wine_session_stop() {
  if [[ -n "${WINEPREFIX:-}" ]]; then
    /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true
  fi
  if [[ -n "$_qxa_xvfb_pid" ]]; then
    kill "$_qxa_xvfb_pid" 2>/dev/null || true
    wait "$_qxa_xvfb_pid" 2>/dev/null || true
    _qxa_xvfb_pid=""
  fi
}
