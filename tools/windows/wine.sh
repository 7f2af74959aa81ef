#!/usr/bin/env bash
# The Wine session the Windows programs run in, sourced by
# tools/windows-build and tools/windows-test. The first Wine program of a
# session starts Wine's server and services, and they keep whatever output
# that program had open: were it a test under ctest, ctest would wait on them
# for ever. So the session is started first, with no output open, and kept
# until it is stopped.
# Usage: velloran_wine_start PREFIX; ...; velloran_wine_stop

velloran_wine_start() {
    export VELLORAN_WINEPREFIX=$1
    WINEPREFIX=$1 WINEDEBUG=-all wineserver -p </dev/null >/dev/null 2>&1 || true
    WINEPREFIX=$1 WINEDEBUG=-all wine wineboot </dev/null >/dev/null 2>&1
}

velloran_wine_stop() {
    [ -n "${VELLORAN_WINEPREFIX:-}" ] && WINEPREFIX=$VELLORAN_WINEPREFIX wineserver -k >/dev/null 2>&1 || true
}
