#!/usr/bin/env bash
# The upgrade from the one-package ez80-plugins 0.1.0, which held the
# plug-ins, /usr/bin/plughost and the -dev files, to the four packages.
# For each new package in turn, in a fresh Debian root with a stand-in for
# 0.1.0 installed: `dpkg --unpack` of that package alone, as apt runs it
# (with --auto-deconfigure), must meet no file conflict; then apt brings
# all four to the new version, and nothing is left half-installed.
#
# The stand-in is made here with dpkg-deb: one package, ez80-plugins
# 0.1.0, holding every file of the new ez80-plugins, ez80-plugins-dev and
# plughost (its own doc folder aside), as 0.1.0 did.  The root comes from
# the tarball that packaging/apt_install_test.sh keeps.
set -Eeuo pipefail
cd "$(dirname "$0")/.."

usage() {
    cat <<'USAGE'
usage: packaging/upgrade_test.sh [PACKAGE_DIR]

For each of ez80-plugins, ez80-plugins-dev, plughost and plughost-run in
PACKAGE_DIR (default build/release/packages): in a fresh Debian root with
a stand-in for the one-package ez80-plugins 0.1.0 installed, unpacks that
package alone with dpkg, then installs all four with apt, and checks that
every one is installed at the new version and none is half-installed.
Needs root and the root's tarball that packaging/apt_install_test.sh
makes; as another user it says SKIPPED and exits 0.

Environment: EZ80_ROOT_CACHE (default /var/cache/ez80-plugins);
EZ80_DEBIAN_SUITE (default: this machine's, from /etc/os-release).

Exit status: 0 passed or skipped, 1 failed, 2 bad usage.
USAGE
}

. packaging/fresh_root.sh
fresh_root_start "upgrade test" "chroot" "$@"
declare -A deb
for i in "${!names[@]}"; do
    deb[${names[$i]}]=${debs[$i]}
done
version=$(dpkg-deb -f "${deb[ez80-plugins]}" Version)
[ -f "$tarball" ] || fail "no root tarball $tarball; packaging/apt_install_test.sh makes it"

work=$(mktemp -d "${TMPDIR:-/var/tmp}/ez80-upgrade.XXXXXX")
root=""
cleanup() {
    if [ -n "$root" ]; then fresh_root_unmount "$root"; fi
    rm -rf "$work"
}
trap cleanup EXIT

# The stand-in for 0.1.0.
old="$work/old"
for name in ez80-plugins ez80-plugins-dev plughost; do
    dpkg-deb -x "${deb[$name]}" "$old"
done
rm -rf "$old/usr/share/doc/ez80-plugins-dev" "$old/usr/share/doc/plughost"
mkdir -p "$old/DEBIAN"
cat >"$old/DEBIAN/control" <<CONTROL
Package: ez80-plugins
Version: 0.1.0
Architecture: $arch
Maintainer: ez80-plugins maintainers <maintainers@ez80-plugins.invalid>
Section: libs
Priority: optional
Description: stand-in for the one-package ez80-plugins 0.1.0
 The plug-ins, /usr/bin/plughost and the -dev files in one package.
CONTROL
dpkg-deb --root-owner-group --build "$old" "$work/ez80-plugins_0.1.0_$arch.deb" >/dev/null

start=$SECONDS
for first in "${names[@]}"; do
    root="$work/root"
    fresh_root_unmount "$root"
    rm -rf "$root" && mkdir -p "$root"
    fresh_root_unpack "$root"
    mkdir -p "$root/debs"
    cp "$work/ez80-plugins_0.1.0_$arch.deb" "${deb[@]}" "$root/debs/"
    in_root() {
        fresh_root_run "$root" "$1" >"$work/log" 2>&1 || {
            tail -n 20 "$work/log" >&2
            return 1
        }
    }
    in_root "dpkg -i /debs/ez80-plugins_0.1.0_$arch.deb" || fail "the stand-in for 0.1.0 did not install"
    in_root "dpkg --unpack --auto-deconfigure /debs/$(basename "${deb[$first]}")" ||
        fail "$first did not unpack alone over ez80-plugins 0.1.0 (output above)"
    in_root "apt-get update -qq && apt-get install --fix-broken -y -qq $(printf '/debs/%s ' "${deb[@]##*/}")" ||
        fail "apt did not bring the four packages up after $first was unpacked first (output above)"
    in_root "dpkg --audit" || true
    [ ! -s "$work/log" ] || fail "packages half-installed after $first first: $(cat "$work/log")"
    for name in "${names[@]}"; do
        in_root "dpkg-query -W -f='\${db:Status-Abbrev}\${Version}' $name" || fail "$name is not known after $first first"
        state=$(cat "$work/log")
        [ "$state" = "ii $version" ] || fail "$name is '$state' after $first was unpacked first, not 'ii $version'"
    done
    fresh_root_unmount "$root"
    rm -rf "$root"
done
echo "upgrade test: from the one-package 0.1.0, each of ${names[*]} unpacked first, then apt: all at $version (in $((SECONDS - start)) s)" >&2
