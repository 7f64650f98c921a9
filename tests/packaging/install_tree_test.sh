#!/usr/bin/env bash
# Installs a build into a temporary DESTDIR and checks what a user gets from it.
#   install_tree_test.sh BUILD_DIR gui|nogui
set -uo pipefail
build=$1
gui=$2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

if ! DESTDIR="$root" cmake --install "$build" --prefix /usr >"$root/install.log" 2>&1; then
    cat "$root/install.log"
    echo "FAIL: cmake --install"
    exit 1
fi
usr=$root/usr
data=$usr/share/nerim-manager/data

programs=(nerimctl nerim-emu nerim-amrconv)
man_pages=(nerimctl nerim-emu nerim-amrconv)
if [ "$gui" = gui ]; then
    programs+=(NerimManager Nerim2Update)
    man_pages+=(NerimManager Nerim2Update)
fi
for p in "${programs[@]}"; do
    [ -x "$usr/bin/$p" ] || fail "program /usr/bin/$p missing or not executable"
done
[ -e "$usr/bin/data" ] && fail "a data folder beside the installed programs would hide the shared one"

for f in lang/uitext.tsv smscenter.txt wynik.txt arg.txt fun.txt war.txt argif.txt \
    logictimers.txt help/index.html help/style.css help/pl/index.html help/en/index.html; do
    [ -f "$data/$f" ] || fail "data file /usr/share/nerim-manager/data/$f missing"
done

# Every local link and picture of the manual leads to an installed file.
while IFS= read -r page; do
    dir=$(dirname "$page")
    while IFS= read -r target; do
        target=${target%%#*}
        [ -z "$target" ] && continue
        [ -f "$dir/$target" ] || fail "${page#"$data"/}: broken link or picture '$target'"
    done < <(grep -o -E '(href|src)="[^"]*"' "$page" | sed -E 's/^(href|src)="//; s/"$//' |
        grep -v -E '^[a-z]+:')
done < <(find "$data/help" -name '*.html')

for r in 70-nerim-bootloader.rules 70-nerim-module.rules; do
    grep -q 'TAG+="uaccess"' "$usr/lib/udev/rules.d/$r" 2>/dev/null || fail "udev rule $r missing"
done

for m in "${man_pages[@]}"; do
    page=$usr/share/man/man1/$m.1.gz
    if [ ! -f "$page" ]; then
        fail "man page $m.1.gz missing"
        continue
    fi
    if command -v man >/dev/null; then
        text=$(MANWIDTH=80 man -l "$page" 2>"$root/man.err")
        grep -q '^NAME' <<<"$text" || fail "man page $m does not render"
        [ -s "$root/man.err" ] && fail "man page $m: $(cat "$root/man.err")"
    fi
done

if [ "$gui" = gui ]; then
    for d in nerim-manager nerim2update; do
        entry=$usr/share/applications/$d.desktop
        if [ ! -f "$entry" ]; then
            fail "desktop entry $d.desktop missing"
            continue
        fi
        if command -v desktop-file-validate >/dev/null; then
            desktop-file-validate "$entry" || fail "desktop entry $d.desktop is not valid"
        fi
        icon=$(sed -n 's/^Icon=//p' "$entry")
        [ -f "$usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "icon $icon of $d missing"
        while IFS= read -r exec; do
            [ -x "$usr/bin/${exec%% *}" ] || fail "$d.desktop runs '${exec}', not installed"
        done < <(sed -n 's/^Exec=//p' "$entry")
    done
fi

# The installed nerimctl takes its texts from the installed data folder: a new Nerim
# configuration in English names its first zone from the English UI texts.
home=$root/home
mkdir -p "$home"
zone=$(awk -F'\t' '$1 == "IDS_481" { print $3 }' "$data/lang/uitext.tsv")
run() { env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 "$usr/bin/nerimctl" "$@"; }
if run --lang en file new --model nerim -o "$root/new.nmc" >"$root/out" 2>&1; then
    run file info "$root/new.nmc" >"$root/info" 2>&1 || fail "nerimctl file info: $(cat "$root/info")"
    run settings export "$root/new.nmc" --json -o "$root/new.json" >/dev/null 2>&1 ||
        fail "nerimctl settings export"
    grep -q "\"${zone}1\"" "$root/new.json" || fail "the new configuration has no zone named '${zone}1'"
else
    fail "nerimctl --lang en file new: $(cat "$root/out")"
fi
# Without the data folder the zones get bare numbers, so the names above came from it.
mv "$data" "$data.away"
run --lang en file new --model nerim -o "$root/none.nmc" >/dev/null 2>&1
run settings export "$root/none.nmc" --json -o "$root/none.json" >/dev/null 2>&1
grep -q "\"${zone}1\"" "$root/none.json" && fail "zone names did not come from the installed data"
mv "$data.away" "$data"

if [ "$failures" -ne 0 ]; then
    echo "$failures problem(s) in the installed tree"
    exit 1
fi
echo "installed tree complete"
