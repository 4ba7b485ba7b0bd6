# shellcheck shell=bash
# Sourced by the install tests that work in a fresh Debian root
# (apt_install_test.sh, upgrade_test.sh): the start they share (arguments,
# root, the four .deb files, where the root's tarball is kept) and the
# root's set-up.  apt_install_test.sh makes the tarball; the others use it.
#
# Each function fails through fail, which names the test fresh_root_start
# was given.

fail() {
    echo "$fresh_root_name: FAILED: $*" >&2
    exit 1
}

# fresh_root_start NAME NEEDS "$@": the test's arguments ([PACKAGE_DIR],
# or -h for its usage function), then, as root only (NEEDS says what for,
# in the message that skips it otherwise), sets arch, names, debs (the
# .deb of each of names, in that order), suite, cache and tarball.
fresh_root_start() {
    fresh_root_name=$1
    local name=$1 needs=$2
    shift 2
    case "${1:-}" in
        -h|--help) usage; exit 0 ;;
        -*) echo "$name: unknown option '$1' (see --help)" >&2; exit 2 ;;
    esac
    [ $# -le 1 ] || { echo "$name: one PACKAGE_DIR at most (see --help)" >&2; exit 2; }
    local packages=${1:-build/release/packages}

    if [ "$(id -u)" -ne 0 ]; then
        echo "$name: SKIPPED: it needs root ($needs); run scripts/test release as root" >&2
        exit 0
    fi

    arch=$(dpkg --print-architecture)
    names=(ez80-plugins ez80-plugins-dev plughost plughost-run)
    debs=()
    local package found
    for package in "${names[@]}"; do
        found=("$packages/${package}_"*"_$arch.deb")
        [ -f "${found[0]}" ] ||
            fail "no ${package}_*_$arch.deb in $packages (cmake --workflow --preset release makes it)"
        [ ${#found[@]} -eq 1 ] || fail "more than one ${package}_*_$arch.deb in $packages: ${found[*]}"
        debs+=("${found[0]}")
    done

    suite=${EZ80_DEBIAN_SUITE:-$(. /etc/os-release && echo "${VERSION_CODENAME:-}")}
    [ -n "$suite" ] || fail "no Debian suite known for this machine; set EZ80_DEBIAN_SUITE"
    cache=${EZ80_ROOT_CACHE:-/var/cache/ez80-plugins}
    tarball="$cache/$suite-minbase-$arch.tar"
}

# fresh_root_unpack ROOT: the tarball unpacked into the empty folder ROOT,
# ready for apt: /proc mounted, the host's resolver.
fresh_root_unpack() {
    tar -C "$1" -xf "$tarball"
    chmod 755 "$1"  # apt downloads as its own user, _apt
    mount -t proc proc "$1/proc"
    cp /etc/resolv.conf "$1/etc/resolv.conf"
}

# fresh_root_unmount ROOT: /proc unmounted, where it is mounted, so that
# ROOT may be removed.
fresh_root_unmount() {
    if mountpoint -q "$1/proc" 2>/dev/null; then umount "$1/proc"; fi
}

# fresh_root_run ROOT COMMAND: COMMAND run by bash (-e, pipefail) in ROOT as
# root would type it there: a clean environment, nothing on standard input,
# no DEBIAN_FRONTEND.
fresh_root_run() {
    env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 TERM=dumb \
        chroot "$1" /bin/bash -e -o pipefail -c "$2" 0<&-
}
