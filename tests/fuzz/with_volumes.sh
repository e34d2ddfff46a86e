#!/usr/bin/env bash
# with_volumes.sh DIR COMMAND...: runs COMMAND with two small loop-device
# volumes mounted under DIR, an ext4 one and a btrfs one with a subvolume,
# and a tmpfs whose mount source names the ext4 one's device, their mount
# points in MARNOSCOPE_FUZZ_VOLUMES (colon-separated). Without
# root, a free loop device or the tools, COMMAND runs without volumes and
# the first line says why.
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

# make_volume NAME TYPE SIZE: a mounted volume under $dir/NAME.
make_volume() {
  local at=$dir/$1 device force=-F
  [ "$2" = btrfs ] && force=-f
  mkdir -p "$at/mnt" || return 1
  truncate -s "$3" "$at/image" || return 1
  device=$(losetup -f --show "$at/image" 2>&1) || { echo "no free loop device: $device"; return 1; }
  "mkfs.$2" -q $force "$device" >/dev/null 2>&1 || { echo "mkfs.$2 failed"; return 1; }
  mount "$device" "$at/mnt" || { echo "mount $2 failed"; return 1; }
}

volumes=""
why=""
if [ "$(id -u)" != 0 ]; then
  why="loop-device volumes need root"
elif ! command -v losetup >/dev/null || ! command -v mkfs.ext4 >/dev/null; then
  why="losetup or mkfs.ext4 missing"
elif ! why=$(make_volume ext4 ext4 32M); then
  :
else
  volumes=$dir/ext4/mnt
  mkdir "$volumes/dir"
  echo data >"$volumes/file"
  why=""
  if command -v mkfs.btrfs >/dev/null && make_volume btrfs btrfs 128M >/dev/null; then
    btrfs -q subvolume create "$dir/btrfs/mnt/sub" >/dev/null
    volumes=$volumes:$dir/btrfs/mnt
  else
    why="no btrfs volume"
  fi
  # A tmpfs whose source names the ext4 volume's device: a file system
  # without a device of its own, whatever its mount table line says.
  mkdir -p "$dir/decoy/mnt"
  if mount -t tmpfs "$(losetup -n -O NAME -j "$dir/ext4/image")" "$dir/decoy/mnt"; then
    volumes=$volumes:$dir/decoy/mnt
  fi
fi
if [ -n "$why" ]; then
  echo "with_volumes.sh: $why; running with ${volumes:-no volumes}"
fi

MARNOSCOPE_FUZZ_VOLUMES=$volumes "$@"
