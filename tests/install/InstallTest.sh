#!/usr/bin/env bash
# Installs the build into a temporary prefix, checks the layout, then starts the installed
# program from another folder, once writable and once read-only.
# Usage: InstallTest.sh BUILD_DIR
set -euo pipefail
build=$1

tmp=$(mktemp -d)
trap 'chmod -R u+w "$tmp"; rm -rf "$tmp"' EXIT
chmod 755 "$tmp"
# A blank in the prefix: the desktop entry must quote the program's path.
prefix="$tmp/pre fix"
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }
lib=$prefix/lib/corla
entry=$prefix/share/applications/corla.desktop
metainfo=$prefix/share/metainfo/org.corla.corla.metainfo.xml
for f in "$lib/Corla" "$lib/Help/corla_help.htm" "$entry" "$metainfo" \
         "$prefix/share/man/man1/corla.1" "$prefix/share/icons/hicolor/scalable/apps/corla.svg"; do
    [ -e "$f" ] || fail "missing $f"
done
for s in 16 22 24 32 48 64 128 256; do
    [ -e "$prefix/share/icons/hicolor/${s}x${s}/apps/corla.png" ] || fail "missing ${s}px icon"
done
ls "$lib"/Syntax/*.csx >/dev/null 2>&1 || fail "no schemes in $lib/Syntax"
ls "$lib"/Dictionaries/*.dic >/dev/null 2>&1 || fail "no dictionaries in $lib/Dictionaries"
[ -d "$lib/Languages" ] || fail "no Languages folder"
[ -L "$prefix/bin/corla" ] || fail "bin/corla is not a link"
[ "$(readlink -f "$prefix/bin/corla")" = "$(readlink -f "$lib/Corla")" ] || fail "bin/corla points elsewhere"
case "$(readlink "$prefix/bin/corla")" in /*) fail "bin/corla is an absolute link" ;; esac
# The menu entry names the installed program itself, not whatever "corla" PATH finds.
grep -qxF "Exec=\"$prefix/bin/corla\" %F" "$entry" || fail "Exec of the entry: $(grep '^Exec=' "$entry")"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$entry" || fail "desktop entry"
else
    echo "desktop-file-validate not installed: entry not validated"
fi
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$metainfo" >/dev/null || fail "metainfo: $(appstreamcli validate --no-net "$metainfo")"
else
    echo "appstreamcli not installed: metainfo not validated"
fi
if command -v man >/dev/null; then
    man -l "$prefix/share/man/man1/corla.1" 2>/dev/null | grep -q "EXIT STATUS" || fail "man page"
fi

# The installed program, started through its link from another folder as the user would, with a
# file; closed by SIGTERM like a session's end. The recent-file list written at the end shows
# where the settings went and that the file opened.
work=$tmp/work
config=$tmp/config
runtime=$tmp/runtime
mkdir -p "$work" "$config" "$runtime"
printf 'int main() { return 0; }\n' > "$work/sample.cpp"
chmod 777 "$work"
as_user=()
run_installed() { # run_installed SETTINGS_FILE
    (cd "$work" && exec "${as_user[@]}" env HOME="$work" XDG_CONFIG_HOME="$config" \
        XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=offscreen "$prefix/bin/corla" sample.cpp) &
    local pid=$!
    sleep 4
    kill -TERM "$pid" 2>/dev/null || fail "the installed program ended by itself"
    local status=0
    wait "$pid" || status=$?
    [ "$status" -eq 0 ] || fail "the installed program exited with $status"
    grep -q "sample.cpp" "$1" || fail "no recent-file entry in $1"
}
chmod 700 "$runtime"
run_installed "$lib/Corla.ini"
rm -f "$lib/Corla.ini"

# Read-only install: settings go to the user's config folder, nothing beside the program.
chmod -R a-w "$lib"
if [ "$(id -u)" -eq 0 ]; then
    # Root may write anywhere: run as an ordinary user.
    chown nobody "$config" "$runtime" "$work"
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
run_installed "$config/corla/Corla.ini"
[ -e "$lib/Corla.ini" ] && fail "settings written beside a read-only program"

# The menu's way: the desktop launches the entry with a PATH that does not hold the prefix.
if command -v gio >/dev/null; then
    rm -f "$config/corla/Corla.ini"
    (cd "$work" && "${as_user[@]}" env -i HOME="$work" PATH=/usr/bin:/bin XDG_CONFIG_HOME="$config" \
        XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=offscreen gio launch "$entry" "$work/sample.cpp") \
        || fail "gio launch"
    launched=
    for _ in $(seq 100); do
        for p in /proc/[0-9]*; do
            [ "$(readlink "$p/exe" 2>/dev/null)" = "$lib/Corla" ] && launched=${p#/proc/}
        done
        [ -n "$launched" ] && break
        sleep 0.1
    done
    [ -n "$launched" ] || fail "the launched entry started no program"
    sleep 3
    kill -TERM "$launched"
    for _ in $(seq 100); do [ -d "/proc/$launched" ] || break; sleep 0.1; done
    grep -q "sample.cpp" "$config/corla/Corla.ini" || fail "the launched program opened no file"
else
    echo "gio not installed: the entry was not launched"
fi
echo "install layout and installed start: ok"
