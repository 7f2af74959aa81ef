#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running need, and
# nothing when they are all present. Sourced by tools/run, tools/check and
# tools/fuzz (which adds clang and its libFuzzer runtime).
# Usage: velloran_install_packages [extra packages...]

velloran_packages=(
    cmake g++ ninja-build
    qt6-base-dev libgl-dev libjpeg62-turbo-dev zlib1g-dev libwebp-dev libheif-dev libde265-dev libdav1d-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    fonts-dejavu-core fonts-liberation2
    strace  # the export tests kill or fail velloran-cli at chosen system calls
    xvfb openbox x11-utils  # the window tests under a real window manager
    desktop-file-utils  # the installed desktop entry is validated
)

velloran_install_packages() {
    local missing=() pkg
    for pkg in "${velloran_packages[@]}" "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    local log
    log=$(mktemp)
    if ! { "${sudo[@]}" apt-get update -qq && \
           DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}"; } >"$log" 2>&1; then
        cat "$log" >&2
        rm -f "$log"
        echo "Could not install: ${missing[*]}" >&2
        return 1
    fi
    rm -f "$log"
}

# Configures (once) and builds one build folder quietly; prints the compiler
# output only when the build fails. With --target, builds that target only.
# Usage: velloran_build DIR [--target TARGET] [cmake options...]
velloran_build() {
    local dir=$1
    shift
    local target=()
    if [ "${1:-}" = --target ]; then
        target=(--target "$2")
        shift 2
    fi
    local log
    log=$(mktemp)
    # Configured once; options given later are set on the existing folder.
    if [ ! -f "$dir/build.ninja" ] || [ $# -gt 0 ]; then
        local generator=()
        [ -f "$dir/build.ninja" ] || generator=(-G Ninja)
        if ! cmake -S "$velloran_root" -B "$dir" "${generator[@]}" "$@" >"$log" 2>&1; then
            cat "$log" >&2
            rm -f "$log"
            return 1
        fi
    fi
    if ! cmake --build "$dir" "${target[@]}" >"$log" 2>&1; then
        cat "$log" >&2
        rm -f "$log"
        return 1
    fi
    rm -f "$log"
}

# Configures and builds one of the presets of CMakePresets.json (its build
# folder, its settings: the one place they are written) quietly; prints the
# output only when a step fails. With --target, builds that target only;
# with -B, into another folder than the preset's.
# Usage: velloran_build_preset PRESET [--target TARGET] [-B DIR]
velloran_build_preset() {
    local preset=$1
    shift
    local target=() dir=()
    while [ $# -gt 0 ]; do
        case $1 in
        --target) target=(--target "${2:?--target needs a target}"); shift 2 ;;
        -B) dir=(-B "${2:?-B needs a folder}"); shift 2 ;;
        *) echo "velloran_build_preset: unknown argument $1" >&2; return 2 ;;
        esac
    done
    local log
    log=$(mktemp)
    local built=0
    if (cd "$velloran_root" && cmake --preset "$preset" "${dir[@]}") >"$log" 2>&1; then
        if [ ${#dir[@]} -gt 0 ]; then
            (cd "$velloran_root" && cmake --build "${dir[1]}" "${target[@]}") >"$log" 2>&1 && built=1
        else
            (cd "$velloran_root" && cmake --build --preset "$preset" "${target[@]}") >"$log" 2>&1 && built=1
        fi
    fi
    if [ $built -ne 1 ]; then
        cat "$log" >&2
        rm -f "$log"
        return 1
    fi
    rm -f "$log"
}

velloran_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
