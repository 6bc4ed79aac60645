#!/usr/bin/env bash
# --save into a place that cannot take the files: the program says so on
# the error output (naming the folder and the cause), ends with status 1,
# and leaves no truncated PNG under a final name: any pie.png or bar.png
# there is byte for byte the one a good run writes, and no temporary file
# is left behind.
#   read-only folder   a read-only tmpfs (as root, where chmod would not
#                      stop us) or a chmod 555 folder (as another user)
#   full disk          a 4 KiB tmpfs, or else a 4 KiB file-size limit
#   folder in a file   DIR's parent is a regular file
# usage: write_failure.sh CHARTMAKER   (NO_MOUNT=1 takes the fallbacks)
set -uo pipefail
program=$1
. "$(dirname "$0")/lib.sh"

printf 'Fruit\n3\napple 10\npear 20\nplum 30\n' >"$work/typical.txt"

# A good run gives the reference files.
if ! "$program" --no-window --save "$work/good" <"$work/typical.txt" >/dev/null 2>"$work/good.err"
then
  fail "a good --save run failed: $(cat "$work/good.err")"
  finish
fi
for f in pie.png bar.png; do
  [ -s "$work/good/$f" ] || fail "a good run wrote no $f"
done

can_mount=no
mkdir -p "$work/probe"
if [ -z "${NO_MOUNT:-}" ] && [ "$(id -u)" -eq 0 ] && mount -t tmpfs -o size=64k tmpfs "$work/probe" 2>/dev/null; then
  umount "$work/probe"
  can_mount=yes
fi

# check NAME DIR EXPECTED_CAUSE [wrapper...]: one failing run.
check() {
  local name=$1 dir=$2 cause=$3
  shift 3
  local status=0
  "$@" "$program" --no-window --save "$dir" <"$work/typical.txt" >"$work/$name.out" \
    2>"$work/$name.err" || status=$?
  echo "--- $name: status $status; error output:"
  cat "$work/$name.err"
  [ "$status" -eq 1 ] || fail "$name: status $status, expected 1"
  grep -qF -- "$dir" "$work/$name.err" || fail "$name: the error output does not name $dir"
  grep -qi -- "$cause" "$work/$name.err" || fail "$name: the error output does not say '$cause'"
  # Standard output is the whole dialogue, or nothing when the folder is
  # refused before the dialogue begins.
  [ ! -s "$work/$name.out" ] || cmp -s "$work/$name.out" "$work/good.out.ref" ||
    fail "$name: standard output differs from a good run's"
  if [ -d "$dir" ]; then
    local f
    for f in "$dir"/* "$dir"/.[!.]*; do
      [ -e "$f" ] || continue
      case $(basename "$f") in
        pie.png | bar.png)
          cmp -s "$f" "$work/good/$(basename "$f")" ||
            fail "$name: $(basename "$f") is left incomplete or wrong under its final name" ;;
        *) fail "$name: $(basename "$f") is left behind" ;;
      esac
    done
  fi
}
"$program" --no-window --save "$work/good2" <"$work/typical.txt" >"$work/good.out.ref" 2>/dev/null

# Read-only folder.
if [ "$can_mount" = yes ]; then
  mkdir -p "$work/ro"
  mount -t tmpfs -o ro,size=64k tmpfs "$work/ro"
  cleanups+=("umount '$work/ro'")
  check read-only "$work/ro" "read-only"
elif [ "$(id -u)" -ne 0 ]; then
  mkdir -p "$work/ro"
  chmod 555 "$work/ro"
  check read-only "$work/ro" "permission denied"
else
  echo "--- read-only: skipped (root without mount)"
fi

# Full disk.
if [ "$can_mount" = yes ]; then
  mkdir -p "$work/full"
  mount -t tmpfs -o size=4k tmpfs "$work/full"
  cleanups+=("umount '$work/full'")
  check full-disk "$work/full" "no space left"
else
  # Writes beyond 4 KiB fail with EFBIG (SIGXFSZ ignored, as the program
  # inherits it).
  mkdir -p "$work/limit"
  check file-size-limit "$work/limit" "too large" bash -c 'trap "" XFSZ; ulimit -f 4; exec "$@"' limit
fi

# The folder's parent is a regular file.
: >"$work/plain"
check not-a-folder "$work/plain/charts" "not a directory"

finish
