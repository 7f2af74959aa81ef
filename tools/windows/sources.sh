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
    # Security updates' sources too: the installed libraries may be ones.
    local ours=/etc/apt/sources.list.d/velloran-sources.sources
    if ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/ ||
        { [ -f $ours ] && ! grep -qs debian-security $ours; }; then
        printf '%s\n' 'Types: deb-src' 'URIs: http://deb.debian.org/debian' 'Suites: bookworm bookworm-updates' \
            'Components: main' 'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg' '' \
            'Types: deb-src' 'URIs: http://deb.debian.org/debian-security' 'Suites: bookworm-security' \
            'Components: main' 'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg' |
            "${sudo[@]}" tee $ours >/dev/null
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

# As velloran_debian_source, but when that version's source cannot be
# fetched (the security archive's sources are not reachable from every
# machine), the newest other source of the same upstream version in the
# archive. Sets velloran_source_version to the version unpacked.
# Usage: velloran_debian_source_nearest PACKAGE VERSION DIR
velloran_debian_source_nearest() {
    local package=$1 version=$2 dir=$3 upstream candidate
    upstream=${version%-*}
    for candidate in "$version" $(apt-cache showsrc "$package" 2>/dev/null | sed -n 's/^Version: //p' | sort -rV); do
        [ "$candidate" = "$version" ] || [ "${candidate%-*}" = "$upstream" ] || continue
        if velloran_debian_source "$package" "$candidate" "$dir" 2>/dev/null; then
            velloran_source_version=$candidate
            [ "$candidate" = "$version" ] ||
                echo "  (the source of $package $version cannot be fetched; built from $candidate)"
            return 0
        fi
        rm -rf "$dir"
    done
    echo "Could not fetch Debian's source of $package $upstream" >&2
    return 1
}
