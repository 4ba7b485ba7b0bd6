#!/usr/bin/env bash
# Builds the release packages a second time from a copy of this clone at
# another path, under another umask and locale, with SOURCE_DATE_EPOCH
# unset and a second or more later, and compares each .deb with the one
# in PACKAGE_DIR byte for byte.  On a difference it names the package and
# the first member or file that differs: with diffoscope where it is
# installed, otherwise through the ar and tar listings and the unpacked
# trees.
set -Eeuo pipefail
cd "$(dirname "$0")/.."

usage() {
    cat <<'USAGE'
usage: packaging/reproducible_test.sh [PACKAGE_DIR]

Copies the clone's files (those git tracks or would track) to a fresh
folder, builds the release workflow there (cmake --workflow --preset
release) with umask 077, LC_ALL=C.UTF-8 and SOURCE_DATE_EPOCH unset, and
compares each .deb it makes with the one of the same name in PACKAGE_DIR
(default build/release/packages, which must already be built).

Environment: EZ80_KEEP_REPRODUCIBLE=1 keeps the copy for a look.

Exit status: 0 identical, 1 a package differs or is missing, 2 bad usage.
USAGE
}

case "${1:-}" in
    -h|--help) usage; exit 0 ;;
    -*) echo "reproducible test: unknown option '$1' (see --help)" >&2; exit 2 ;;
esac
[ $# -le 1 ] || { echo "reproducible test: one PACKAGE_DIR at most (see --help)" >&2; exit 2; }
first=$(realpath "${1:-build/release/packages}")
shopt -s nullglob
debs=("$first"/*.deb)
[ ${#debs[@]} -gt 0 ] || {
    echo "reproducible test: no .deb in $first; run cmake --workflow --preset release first" >&2
    exit 1
}

git rev-parse --git-dir >/dev/null 2>&1 || {
    echo "reproducible test: $PWD is not a git clone; the copy takes the files git tracks" >&2
    exit 1
}

# A path of another length and name than the clone's, so that any path
# compiled in shows as a difference.
copy=$(mktemp -d "${TMPDIR:-/tmp}/ez80-reproducible.XXXXXXXX")
cleanup() { [ "${EZ80_KEEP_REPRODUCIBLE:-}" = 1 ] || rm -rf "$copy"; }
trap cleanup EXIT
src="$copy/another/source"
mkdir -p "$src"
git ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' file; do
    [ -e "$file" ] && printf '%s\0' "$file"
done | tar --null -T - -cf - | tar -xf - -C "$src"
sleep 1

start=$SECONDS
(
    cd "$src"
    umask 077
    unset SOURCE_DATE_EPOCH
    export LC_ALL=C.UTF-8 CCACHE_BASEDIR="$src"
    cmake --workflow --preset release >"$copy/build.log" 2>&1
) || {
    tail -n 30 "$copy/build.log" >&2
    echo "reproducible test: the second release build (in $src) failed; its log is above" >&2
    exit 1
}
second="$src/build/release/packages"

# The first difference between two .debs, named as precisely as the tools
# at hand allow.
explain() {
    local a=$1 b=$2 work="$copy/compare"
    if command -v diffoscope >/dev/null; then
        diffoscope --text - "$a" "$b" | head -n 60 >&2 || true
        return
    fi
    rm -rf "$work" && mkdir -p "$work/a" "$work/b"
    local d
    if ! diff <(ar tv "$a") <(ar tv "$b") >&2; then
        echo "  (the ar members above differ)" >&2
    fi
    local part
    for part in ctrl fsys; do
        d=$(diff <(dpkg-deb --$part-tarfile "$a" | tar -tv --full-time -f -) \
                 <(dpkg-deb --$part-tarfile "$b" | tar -tv --full-time -f -) | head -n 10) || true
        [ -z "$d" ] || printf '  the %s tar listings differ:\n%s\n' "$part" "$d" >&2
    done
    dpkg-deb -R "$a" "$work/a" && dpkg-deb -R "$b" "$work/b"
    diff -rq "$work/a" "$work/b" | head -n 10 >&2 || true
}

status=0
for deb in "${debs[@]}"; do
    name=$(basename "$deb")
    if [ ! -f "$second/$name" ]; then
        echo "reproducible test: the second build made no $name" >&2
        status=1
    elif ! cmp -s "$deb" "$second/$name"; then
        echo "reproducible test: $name differs between $first and $second" >&2
        explain "$deb" "$second/$name"
        status=1
    fi
done
[ $status -eq 0 ] || exit 1
echo "reproducible test: ${#debs[@]} packages identical from $src (second build $((SECONDS - start)) s)" >&2
