#!/usr/bin/env bash
# Runs one Windows program of the x86_64 build under wine64 with the project's settings:
# a private prefix, no debug output, no crash debugger (it would hang a test run) and no
# Mono/Gecko installers on first boot. Used as CMake's cross-compiling emulator.
export WINEPREFIX=${WINEPREFIX:-${QXA_WINEPREFIX:-$HOME/.cache/qxa_setup_net/wineprefix}}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-winedbg.exe=d;mscoree,mshtml=}
exec /usr/lib/wine/wine64 "$@"
