#!/usr/bin/env bash
# Installs the release build's four .deb files with apt into a fresh,
# minimal Debian root, exactly as README.md's Install block says, with
# standard input closed and no DEBIAN_FRONTEND set, so that any question a
# package would ask fails the install.  Then holds the result: no package
# half-configured, the installed plughost runs its demo, shows its manual
# page and completes its commands there, and the installed plughost-run
# runs an example program it ships through the installed plug-ins.  It
# prints what the packages added to the root.
#
# The root is made by debootstrap --variant=minbase; its tarball is kept in
# a cache outside the clone and made anew when older than a week, or when
# the suite, mirror or debootstrap version changes.
set -Eeuo pipefail
cd "$(dirname "$0")/.."

usage() {
    cat <<'USAGE'
usage: packaging/apt_install_test.sh [PACKAGE_DIR]

Installs ez80-plugins, ez80-plugins-dev, plughost and plughost-run from
PACKAGE_DIR (default build/release/packages) with apt into a throw-away
Debian root (debootstrap --variant=minbase) by README.md's Install lines,
stdin closed, then runs the installed plughost's demo, man page and
completion, and plughost-run on its example program and its man page,
there.  Needs root; as another user it says SKIPPED and exits 0.

Environment: EZ80_ROOT_CACHE (default /var/cache/ez80-plugins) holds the
root's tarball; EZ80_DEBIAN_MIRROR (default http://deb.debian.org/debian);
EZ80_DEBIAN_SUITE (default: this machine's, from /etc/os-release).

Exit status: 0 passed or skipped, 1 failed, 2 bad usage.
USAGE
}

. packaging/fresh_root.sh
fresh_root_start "apt install test" "debootstrap, chroot" "$@"
command -v debootstrap >/dev/null || fail "no debootstrap (scripts/install-deps release installs it)"

# The README's own lines, from its Install section: the sh block that calls
# apt install.
install_block=$(awk '
    /^## / { in_install = ($0 == "## Install") }
    in_install && /^```sh/ { inside = 1; block = ""; next }
    inside && /^```/ { inside = 0; if (block ~ /apt install/) { printf "%s", block; exit } ; next }
    inside { block = block $0 "\n" }
' README.md)
[ -n "$install_block" ] || fail "README.md's Install section has no sh block that runs apt install"

mirror=${EZ80_DEBIAN_MIRROR:-http://deb.debian.org/debian}
recipe="debootstrap $(dpkg-query -W -f='${Version}' debootstrap) --variant=minbase $suite $mirror"

start=$SECONDS
mkdir -p "$cache"
if [ ! -f "$tarball" ] || [ "$(cat "$tarball.recipe" 2>/dev/null)" != "$recipe" ] ||
   [ -n "$(find "$tarball" -mtime +6)" ]; then
    echo "apt install test: making a fresh root: $recipe" >&2
    # Private names until the rename, so that two runs at once cannot mix
    # their roots.
    fresh=$(mktemp -d "$cache/root.XXXXXX")
    if ! debootstrap --variant=minbase "$suite" "$fresh" "$mirror" >"$fresh.log" 2>&1; then
        tail -n 20 "$fresh.log" >&2
        rm -rf "$fresh" "$fresh.log"
        fail "debootstrap could not make the root"
    fi
    tar -C "$fresh" -cf "$fresh.tar" .
    rm -rf "$fresh" "$fresh.log"
    mv "$fresh.tar" "$tarball"
    echo "$recipe" >"$tarball.recipe"
fi

root=$(mktemp -d "${TMPDIR:-/var/tmp}/ez80-apt-root.XXXXXX")
cleanup() {
    fresh_root_unmount "$root"
    rm -rf "$root"
    rm -f "${log:-}"
}
trap cleanup EXIT
fresh_root_unpack "$root"
# Where the README's lines look for them, from the clone's root.
mkdir -p "$root/src/build/release/packages"
cp "${debs[@]}" "$root/src/build/release/packages/"
echo "apt install test: root ready in $((SECONDS - start)) s" >&2

# Commands in the root as a user who is root types them: no sudo, nothing
# on standard input, and no DEBIAN_FRONTEND.
in_root() { fresh_root_run "$root" "sudo() { \"\$@\"; }; $1"; }
usr_kib() { du -sk "$root/usr" | cut -f1; }
packages_in_root() { in_root "dpkg-query -W -f='\${db:Status-Abbrev}\n'" | grep -c '^ii'; }

in_root "apt-get update -qq" || fail "apt-get update failed in the root"
before_count=$(packages_in_root)
before_kib=$(usr_kib)
install_start=$SECONDS
log=$(mktemp)
if ! in_root "cd /src && $install_block" >"$log" 2>&1; then
    tail -n 30 "$log" >&2
    rm -f "$log"
    fail "README.md's install lines failed in the root:
$install_block"
fi
rm -f "$log"
install_seconds=$((SECONDS - install_start))

audit=$(in_root "dpkg --audit" || true)
[ -z "$audit" ] || fail "packages left half-installed or half-configured:
$audit"
for name in "${names[@]}"; do
    # A package the lines did not install at all is not known to dpkg.
    state=$(in_root "dpkg-query -W -f='\${db:Status-Abbrev}' $name" 2>/dev/null || echo "not installed")
    [ "$state" = "ii " ] || fail "$name is '$state' after README.md's install lines, not 'ii'"
done
summaries=$(in_root "dpkg-query -W -f='\${binary:Summary}\n' ${names[*]}")
[ "$(sort -u <<<"$summaries" | wc -l)" -eq ${#names[@]} ] || fail "the ${#names[@]} packages do not have ${#names[@]} summaries:
$summaries"

# The installed plughost, from PATH, in a folder of the user's.
in_root "mkdir -p /root/try && cd /root/try && plughost demo --save-image demo.mem >demo.out &&
         grep -q '^picture: /root/try/plughost-demo.png' demo.out && test -s plughost-demo.png &&
         plughost map --image demo.mem --dirbase 0x00001000 | grep -q '^6 runs, 6 pages mapped'" ||
    fail "the installed plughost's demo, or map on its image, failed in the root"
in_root "man plughost | grep -q 'plughost demo'" || fail "man plughost shows no manual page in the root"
in_root "man -l \$(dpkg -L plughost | grep '/man1/plughost\.1') | grep -q 'plughost demo'" ||
    fail "man -l of plughost's manual page failed in the root"
# What the installed bash completion of TOOL offers for the command line
# "TOOL WORD", one per line.  bash-completion's own script is not written
# for set -e.
complete_in_root() {
    in_root "set +e +o pipefail
    . /usr/share/bash-completion/bash_completion
    _completion_loader $1
    function=\$(complete -p $1 | sed -E 's/.* -F ([^ ]+) .*/\\1/')
    COMP_WORDS=($1 $2); COMP_CWORD=1; COMP_LINE='$1 $2'; COMP_POINT=\${#COMP_LINE}
    \"\$function\" $1 $2 $1
    printf '%s\\n' \"\${COMPREPLY[@]}\""
}
completed=$(complete_in_root plughost de) || fail "bash completion of plughost failed in the root"
grep -qx 'demo' <<<"$completed" || fail "bash completion of 'plughost de' gave '$completed', not demo"

# The installed plughost-run, from PATH, on the example it ships, through
# the installed plug-ins: the same output flat and paged.
in_root "plughost-run --compare /usr/share/plughost-run/examples/hello.ihx >/dev/null &&
         plughost-run /usr/share/plughost-run/examples/hello.ihx | grep -qx 'hello, world'" ||
    fail "the installed plughost-run did not run its example hello.ihx in the root"
in_root "man plughost-run | grep -q 'Z80'" || fail "man plughost-run shows no manual page in the root"
completed=$(complete_in_root plughost-run --max-s) || fail "bash completion of plughost-run failed in the root"
grep -qx -- '--max-seconds' <<<"$completed" ||
    fail "bash completion of 'plughost-run --max-s' gave '$completed', not --max-seconds"

after_count=$(packages_in_root)
after_kib=$(usr_kib)
echo "apt install test: fresh $suite minbase root: $before_count packages, /usr $((before_kib / 1024)) MiB;" \
    "README's install lines added $((after_count - before_count)) packages and $(((after_kib - before_kib) / 1024)) MiB" \
    "in $install_seconds s; demo, map, man pages, completion and plughost-run ran (all in $((SECONDS - start)) s)"
