#!/usr/bin/env bash
# Runs a command of this checkout inside a minimal, freshly unpacked Debian 12, as root, so
# that the README's commands are proven to install everything they need.
#
#   bash scripts/fresh-machine.sh                       # bash scripts/test.sh (the default)
#   bash scripts/fresh-machine.sh bash scripts/run.sh   # any command, run from the checkout
#
# The pristine system is made once with debootstrap and kept as a tarball in
# NERIM_FRESH_CACHE (/var/cache/nerim-fresh); each run unpacks it anew under
# NERIM_FRESH_WORK (/var/tmp/nerim-fresh). CI, NERIM_SANITIZERS and NERIM_FUZZ_SMOKE pass
# through. Needs root: it mounts and chroots.
set -euo pipefail

cache=${NERIM_FRESH_CACHE:-/var/cache/nerim-fresh}
work=${NERIM_FRESH_WORK:-/var/tmp/nerim-fresh}
suite=bookworm
tarball=$cache/$suite-minbase.tar.gz
root=$work/root
checkout=$(cd "$(dirname "$0")/.." && pwd)

command=("$@")
[ ${#command[@]} -gt 0 ] || command=(bash scripts/test.sh)

if [ "$(id -u)" -ne 0 ]; then
    echo "fresh-machine.sh: must run as root (it mounts and chroots)" >&2
    exit 1
fi
case "$work" in
/ | /dev* | /proc* | /sys* | /run* | "$checkout"*)
    echo "fresh-machine.sh: refusing work folder $work" >&2
    exit 1
    ;;
esac

mounts_under() {
    findmnt -rn -o TARGET | awk -v w="$1/" 'index($0 "/", w) == 1' | sort -r
}

# Processes of an earlier run may still hold the tree: they go first, or nothing unmounts.
kill_tree_processes() {
    local pid
    for pid in $(ls /proc | grep -E '^[0-9]+$'); do
        [ "$(readlink "/proc/$pid/root" 2>/dev/null)" = "$root" ] && kill -KILL "$pid" 2>/dev/null
    done
    return 0
}

unmount_all() {
    kill_tree_processes
    local target
    for target in $(mounts_under "$work"); do
        umount "$target" 2>/dev/null || umount --lazy "$target"
    done
}

remove_tree() {
    unmount_all
    if [ -n "$(mounts_under "$work")" ]; then
        echo "fresh-machine.sh: still mounted under $work; not removing it:" >&2
        mounts_under "$work" >&2
        exit 1
    fi
    rm -rf --one-file-system "$root"
}

apt_install() {
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$@" >/dev/null
}

# The first "deb" address for the suite in the host's apt sources, one-line or deb822 form.
host_mirror() {
    local files=() f
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] && files+=("$f")
    done
    awk -v suite="$suite" '
        /^deb[ \t]/ { for (i = 2; i <= NF; i++) if ($i !~ /^\[/) { if ($(i + 1) == suite) { print $i; exit } break } }
        /^URIs:/ { uri = $2 }
        /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == suite && uri != "") { print uri; exit } }
        /^[ \t]*$/ { uri = "" }
    ' "${files[@]}"
}

make_pristine() {
    command -v debootstrap >/dev/null || { apt-get update -q >/dev/null && apt_install debootstrap; }
    local mirror
    mirror=$(host_mirror)
    [ -n "$mirror" ] || { echo "fresh-machine.sh: no $suite source in the host's apt sources" >&2; exit 1; }
    echo "Making a pristine Debian $suite from $mirror (once; kept in $tarball)"
    local staging=$work/bootstrap
    rm -rf --one-file-system "$staging"
    debootstrap --variant=minbase "$suite" "$staging" "$mirror" >"$work/debootstrap.log" 2>&1 || {
        tail -20 "$work/debootstrap.log" >&2
        exit 1
    }
    mkdir -p "$cache"
    tar -C "$staging" --numeric-owner -czf "$tarball.part" .
    mv "$tarball.part" "$tarball"
    rm -rf --one-file-system "$staging"
}

mkdir -p "$work"
remove_tree
trap unmount_all EXIT
trap 'exit 143' TERM INT HUP
[ -f "$tarball" ] || make_pristine

echo "Unpacking the pristine system into $root"
mkdir -p "$root"
tar -C "$root" --numeric-owner -xzf "$tarball"

# Name resolution and the host's way to the package registry.
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
cp -L /etc/hosts "$root/etc/hosts"
rm -f "$root/etc/apt/sources.list"
rm -rf "$root/etc/apt/sources.list.d"
mkdir -p "$root/etc/apt/sources.list.d"
[ -f /etc/apt/sources.list ] && cp /etc/apt/sources.list "$root/etc/apt/sources.list"
find /etc/apt/sources.list.d -maxdepth 1 -type f \( -name '*.list' -o -name '*.sources' \) \
    -exec cp {} "$root/etc/apt/sources.list.d/" \;
find /etc/apt/apt.conf.d -maxdepth 1 -type f -exec cp {} "$root/etc/apt/apt.conf.d/" \;
# No package may start a daemon: it would keep the mounts busy.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"

# The checkout as git knows it: no build folders, nothing ignored.
mkdir -p "$root/src"
git -C "$checkout" ls-files -z | (cd "$checkout" && tar --null -T - -cf -) | tar -C "$root/src" -xf -

mount -t proc proc "$root/proc"
mount -t sysfs sysfs "$root/sys"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
mount --bind /dev/shm "$root/dev/shm"

echo "Running in the fresh system: ${command[*]}"
status=0
chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    LANG=C.UTF-8 CI="${CI:-}" NERIM_SANITIZERS="${NERIM_SANITIZERS:-}" \
    NERIM_FUZZ_SMOKE="${NERIM_FUZZ_SMOKE:-}" \
    bash -c 'cd /src && "$@"' fresh "${command[@]}" </dev/null || status=$?

remove_tree
echo "fresh-machine.sh: '${command[*]}' exited with $status"
exit $status
