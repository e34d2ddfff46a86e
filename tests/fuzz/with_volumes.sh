#!/usr/bin/env bash
# with_volumes.sh DIR COMMAND...: runs COMMAND with two small loop-device
# volumes mounted under DIR, an ext4 one and a btrfs one with a subvolume,
# and a tmpfs whose mount source names the ext4 one's device, their mount
# points in MARNOSCOPE_FUZZ_VOLUMES (colon-separated).
#
# Where a prerequisite is missing (root, a free loop device, losetup or a
# mkfs, the kernel's file system), COMMAND runs with the volumes made so
# far, the first line says why, and a COMMAND that passes ends with
# "Skipped: WHY" and status 125 (the test's SKIP_RETURN_CODE). Under CI (CI
# set to anything but "", 0 or false) a missing prerequisite fails at once
# instead. Any other failure to make a volume (losetup, mkfs or mount
# failing with everything there) fails at once everywhere, with the
# command's status and message.
#
# Everything is removed afterwards (unmounted, detached, deleted), and also
# when this script is killed: a guard process, started before the first
# loop device is attached, waits for the end of this script and of COMMAND
# and then cleans up the same way.
set -uo pipefail
base=$1
shift

mkdir -p "$base"
dir=$(mktemp -d "$base/run.XXXXXX") || exit 1
chmod 755 "$dir"

cleanup() {
  cd /
  for mnt in "$1"/*/mnt; do
    if mountpoint -q "$mnt"; then umount "$mnt" 2>/dev/null || umount -l "$mnt"; fi
  done
  for image in "$1"/*/image; do
    [ -e "$image" ] || continue
    for device in $(losetup -n -O NAME -j "$image"); do losetup -d "$device"; done
  done
  rm -rf "$1"
}

# The guard reads until every holder of the pipe's write end is gone.
guard_script="while read -r _; do :; done; $(declare -f cleanup); cleanup '$dir'"
exec {guard}> >(setsid bash -c "$guard_script" >/dev/null 2>&1)
trap 'cleanup "$dir"' EXIT

under_ci() {
  case ${CI:-} in "" | 0 | [Ff][Aa][Ll][Ss][Ee]) return 1 ;; esac
}

fail() {
  echo "with_volumes.sh: $*" >&2
  exit 1
}

# make_volume NAME TYPE SIZE: a mounted volume under $dir/NAME. Status 2
# when a prerequisite is missing, 1 when a step failed; $why says which.
make_volume() {
  local at=$dir/$1 device out status force=-F
  [ "$2" = btrfs ] && force=-f
  command -v "mkfs.$2" >/dev/null || { why="needs mkfs.$2"; return 2; }
  mkdir -p "$at/mnt" || { why="mkdir $at/mnt failed"; return 1; }
  out=$(truncate -s "$3" "$at/image" 2>&1) || { why="truncate failed: $out"; return 1; }
  device=$(losetup -f --show "$at/image" 2>&1)
  status=$?
  if [ $status != 0 ]; then
    case $device in *"cannot find an unused loop device"*) why="no free loop device: $device"; return 2 ;; esac
    why="losetup failed (status $status): $device"
    return 1
  fi
  out=$("mkfs.$2" -q $force "$device" 2>&1)
  status=$?
  [ $status = 0 ] || { why="mkfs.$2 $device failed (status $status): $out"; return 1; }
  out=$(mount "$device" "$at/mnt" 2>&1)
  status=$?
  if [ $status != 0 ]; then
    case $out in *"unknown filesystem type"*) why="the kernel has no $2: $out"; return 2 ;; esac
    why="mount of the $2 volume failed (status $status): $out"
    return 1
  fi
}

volumes=""
missing=""
why=""
if [ "$(id -u)" != 0 ]; then
  missing="loop-device volumes need root"
elif ! command -v losetup >/dev/null; then
  missing="needs losetup (util-linux)"
else
  make_volume ext4 ext4 32M
  case $? in
    0) ;;
    2) missing=$why ;;
    *) fail "$why" ;;
  esac
fi
if [ -z "$missing" ]; then
  volumes=$dir/ext4/mnt
  { mkdir "$volumes/dir" && echo data >"$volumes/file"; } || fail "cannot write to the ext4 volume"
  make_volume btrfs btrfs 128M
  case $? in
    0)
      out=$(btrfs -q subvolume create "$dir/btrfs/mnt/sub" 2>&1) || fail "btrfs subvolume create failed: $out"
      volumes=$volumes:$dir/btrfs/mnt
      ;;
    2) missing=$why ;;
    *) fail "$why" ;;
  esac
  # A tmpfs whose source names the ext4 volume's device: a file system
  # without a device of its own, whatever its mount table line says.
  mkdir -p "$dir/decoy/mnt" || fail "mkdir $dir/decoy/mnt failed"
  out=$(mount -t tmpfs "$(losetup -n -O NAME -j "$dir/ext4/image")" "$dir/decoy/mnt" 2>&1) ||
    fail "mount of the tmpfs failed: $out"
  volumes=$volumes:$dir/decoy/mnt
fi
if [ -n "$missing" ]; then
  under_ci && fail "$missing (CI is set: every prerequisite must be there, so this fails)"
  echo "with_volumes.sh: $missing; running with ${volumes:-no volumes}"
fi

MARNOSCOPE_FUZZ_VOLUMES=$volumes "$@"
status=$?
# 125 means a skip to ctest: never pass it on from COMMAND.
[ $status = 125 ] && status=1
if [ $status = 0 ] && [ -n "$missing" ]; then
  echo "Skipped: $missing (COMMAND passed with ${volumes:-no volumes})"
  exit 125
fi
exit $status
