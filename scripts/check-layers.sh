#!/usr/bin/env bash
# The engine's folders stay without loops: every #include "folder/..." of source/ and
# common/ must name the including folder itself or one its library links (the layers file
# that CMake writes from the target_link_libraries of each engine library), and those
# declarations must not run in a circle. A header-only include compiles whatever CMake
# says, so the libraries alone do not hold the line.
#
#   check-layers.sh LAYERS_FILE [TREE]   check; TREE defaults to this checkout
#   check-layers.sh --edges [TREE]       list the folder -> folder includes, with counts
set -euo pipefail

edges_only=false
if [ "${1:-}" = "--edges" ]; then
    edges_only=true
    layers=/dev/null
    shift
else
    layers=${1:?usage: check-layers.sh LAYERS_FILE [TREE] | --edges [TREE]}
    [ -r "$layers" ] || {
        echo "check-layers: cannot read the layers file $layers (configure the build first)" >&2
        exit 2
    }
    layers=$(realpath "$layers")
    shift
fi
tree=${1:-$(dirname "$0")/..}
cd "$tree"

# One line per quoted include: path of the including file, line number, included path.
includes() {
    find source common -name '*.h' -o -name '*.cpp' | sort |
        xargs awk 'match($0, /^[ \t]*#[ \t]*include[ \t]*"[^"]*"/) {
            text = substr($0, RSTART, RLENGTH)
            sub(/^[^"]*"/, "", text)
            sub(/"$/, "", text)
            print FILENAME "\t" FNR "\t" text
        }'
}

folders() {
    printf 'common\n'
    find source -mindepth 1 -maxdepth 1 -type d -printf '%f\n' | sort
}

includes | awk -F'\t' -v layers="$layers" -v edgesOnly="$edges_only" -v folderList="$(folders)" '
function folderOf(path) {
    if (path ~ /^common\//) {
        return "common"
    }
    split(path, parts, "/")
    return parts[2]
}
# Depth-first search for a loop among the declared dependencies.
function visit(f,    i, j, n, list, d) {
    state[f] = 1
    stack[++depth] = f
    n = split(deps[f], list, " ")
    for (i = 1; i <= n; ++i) {
        d = list[i]
        if (state[d] == 1) {
            loop = d
            for (j = depth; j >= 1 && stack[j] != d; --j) {
                loop = stack[j] " -> " loop
            }
            loop = d " -> " loop
            return 1
        }
        if (state[d] == 0 && visit(d)) {
            return 1
        }
    }
    state[f] = 2
    --depth
    return 0
}
BEGIN {
    nf = split(folderList, all, "\n")
    for (i = 1; i <= nf; ++i) {
        known[all[i]] = 1
    }
    while ((getline line < layers) > 0) {
        if (line ~ /^[ \t]*(#|$)/) {
            continue
        }
        split(line, kv, ":")
        name = kv[1]
        gsub(/[ \t]/, "", name)
        declared[name] = 1
        n = split(kv[2], list, " ")
        deps[name] = ""
        for (i = 1; i <= n; ++i) {
            allowed[name, list[i]] = 1
            deps[name] = deps[name] (i > 1 ? " " : "") list[i]
        }
    }
    if (edgesOnly != "true") {
        for (i = 1; i <= nf; ++i) {
            if (!(all[i] in declared)) {
                print "check-layers: folder " all[i] " has no library in " layers
                bad = 1
            }
        }
        for (f in declared) {
            if (state[f] == 0 && visit(f)) {
                print "check-layers: the declared dependencies run in a loop: " loop
                bad = 1
                break
            }
        }
    }
}
{
    file = $1
    included = $3
    from = folderOf(file)
    if (included !~ /\//) {
        next
    }
    split(included, parts, "/")
    to = parts[1]
    if (to == "." || to == "..") {
        print file ":" $2 ": \"" included "\": name the folder from source/ instead of a relative path"
        bad = 1
        next
    }
    if (!(to in known)) {
        # A sub-folder of the including folder is the same folder.
        dir = file
        sub(/\/[^\/]*$/, "", dir)
        if ((getline dummy < (dir "/" included)) >= 0) {
            close(dir "/" included)
            next
        }
        print file ":" $2 ": \"" included "\": " from " may not include " to ", which is no engine folder"
        bad = 1
        next
    }
    if (to == from) {
        next
    }
    if (edgesOnly == "true") {
        count[from " -> " to]++
        next
    }
    if (!allowed[from, to]) {
        print file ":" $2 ": \"" included "\": " from " may not include " to \
            " (" from " depends on: " (deps[from] != "" ? deps[from] : "nothing") ")"
        bad = 1
    }
}
END {
    if (edgesOnly == "true") {
        for (e in count) {
            printf "%5d  %s\n", count[e], e | "sort -k2"
        }
        exit 0
    }
    if (bad) {
        print "check-layers: an include or a declaration above breaks the layers of the engine;"
        print "declare the dependency in the folder'"'"'s CMakeLists.txt, or move the code down"
        exit 1
    }
    print "check-layers: every engine include follows the declared dependencies"
}'
