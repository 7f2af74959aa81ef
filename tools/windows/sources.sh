#!/usr/bin/env bash
# Fetches and unpacks one of Debian's source packages, at the version given,
# into a folder; adds Debian's source archive to apt's sources first when
# none is configured. Sourced by tools/windows-build and tools/windows-qt.
# Usage: velloran_debian_source PACKAGE VERSION DIR [dpkg-source options...]
velloran_debian_source() {
    local package=$1 version=$2 dir=$3
    shift 3
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    if ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
        printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: bookworm bookworm-updates\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' |
            "${sudo[@]}" tee /etc/apt/sources.list.d/velloran-sources.sources >/dev/null
        "${sudo[@]}" apt-get update -qq >/dev/null
    fi
    mkdir -p "$dir/download"
    (cd "$dir/download" && apt-get source -qq --download-only "$package=$version" >/dev/null 2>&1) || {
        echo "Could not fetch Debian's source of $package $version" >&2
        return 1
    }
    dpkg-source -q -x "$@" "$dir"/download/*.dsc "$dir/$package" >/dev/null 2>&1
    rm -rf "$dir/download"
}
