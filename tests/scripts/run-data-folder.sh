#!/usr/bin/env bash
# scripts/run keeps the school's data out of the build tree: the per-user data folder
# unless --data-dir is given, and a folder left in the build tree by earlier versions is
# copied there once, never moved or deleted.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
printf '#!/bin/sh\nprintf "%%s\\n" "$@"\n' > "$tmp/program"
chmod +x "$tmp/program"
fail() { echo "FAIL: $*" >&2; exit 1; }

export HOME="$tmp/home" XDG_DATA_HOME= LIRVANE_PROGRAM="$tmp/program"
export LIRVANE_OLD_DATA="$tmp/build-data"
mkdir -p "$LIRVANE_OLD_DATA" && echo receipts > "$LIRVANE_OLD_DATA/Data.mdb"

out="$(bash "$root/scripts/run" 2>"$tmp/err")"
expected="$HOME/.local/share/Lirvane/Lirvane/Data"
[ "$out" = "$(printf -- '--data-dir\n%s' "$expected")" ] || fail "default folder: $out"
[ "$(cat "$expected/Data.mdb")" = receipts ] || fail "old data not copied"
[ -f "$LIRVANE_OLD_DATA/Data.mdb" ] || fail "old data removed"
grep -q "$LIRVANE_OLD_DATA" "$tmp/err" || fail "the copy is not reported"

# Once the per-user folder exists nothing is copied over it.
echo newer > "$LIRVANE_OLD_DATA/Data.mdb"
bash "$root/scripts/run" >/dev/null 2>&1
[ "$(cat "$expected/Data.mdb")" = receipts ] || fail "existing data overwritten"

out="$(bash "$root/scripts/run" --data-dir "$tmp/mine" 2>/dev/null)"
[ "$out" = "$(printf -- '--data-dir\n%s' "$tmp/mine")" ] || fail "--data-dir: $out"
echo "scripts/run data folder: ok"
