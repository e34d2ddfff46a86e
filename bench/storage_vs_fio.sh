#!/usr/bin/env bash
# The volume benchmark's read rates next to fio doing the same reads on the
# same device: a 13 GiB loop-device volume (sparse image, direct I/O,
# ext4), whose read stretches hold real data so that reads reach the disk.
#
#   IO.SeqBigWait          MB/sec  vs fio psync read,       bs=4M, iodepth 1, 400 MiB
#   IO.SeqBigQueue         MB/sec  vs fio io_uring read,    bs=8M, iodepth 40, 320 MiB
#   IO.RandomShortSmallWait kB/sec vs fio psync randread,   bs=4k, 500 reads in the first 128 MiB
#
# Every fio job runs with --direct=1 --readonly. Each of RUNS rounds (5 by
# default) runs the benchmark once and the three fio jobs once, in turn, so
# both see the disk alike; the ratios printed at the end are the medians of
# the rounds. Target: 0.95 or more each. Needs root.
#
# One more figure, for the queued reads: the same 40 requests through the
# same platform layer, but each with a buffer of its own as fio has them
# (bench/queued_buffers.cpp), where the benchmark shares four buffers.
#
#   bench/storage_vs_fio.sh            (RUNS=N to change the number of rounds)
set -euo pipefail
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=${RUNS:-5}
runner=$src/build/default/tests/storage_runner

if [ "$(id -u)" -ne 0 ]; then
  echo "storage_vs_fio: needs root (loop devices)" >&2
  exit 1
fi
command -v fio >/dev/null || { echo "storage_vs_fio: fio is missing (scripts/install-deps.sh test)" >&2; exit 1; }
if [ ! -x "$runner" ]; then
  cmake --preset default -S "$src" >/dev/null
  cmake --build "$src/build/default" -j4 --target storage_runner >/dev/null
fi

work=$(mktemp -d "$src/build/bench-storage.XXXXXX")
c++ -O2 -std=c++17 -I"$src/src" "$src/bench/queued_buffers.cpp" "$src/build/default/libmarnoscope_probe.a" \
  $(pkg-config --libs liburing) -pthread -o "$work/queued_buffers"
image=$work/image
mnt=$work/mnt
cleanup() {
  cd /
  if mountpoint -q "$mnt"; then umount "$mnt" || umount -l "$mnt"; fi
  # Only the devices that back our image: detach what we attached.
  for d in $(losetup -n -O NAME -j "$image"); do losetup -d "$d"; done
  rm -rf "$work"
}
trap cleanup EXIT

mkdir "$mnt"
truncate -s 13G "$image"
dd if=/dev/zero of="$image" bs=4M count=256 conv=notrunc oflag=direct status=none
dd if=/dev/zero of="$image" bs=4M count=32 seek=1024 conv=notrunc oflag=direct status=none
dev=$(losetup -f --show --direct-io=on "$image")
mkfs.ext4 -q -F -E lazy_itable_init=1,lazy_journal_init=1,nodiscard "$dev"
mount -o noinit_itable "$dev" "$mnt"
echo "volume: $dev, 13 GiB image, file system of $(( $(stat -f -c '%b * %S' "$mnt") >> 20 )) MiB"

# Warm up: the first reads of a stretch are slower than later ones (the
# disk's and the host's caches); both sides should meet the same state.
for pass in 1 2; do
  dd if="$dev" of=/dev/null bs=4M count=256 iflag=direct status=none
  dd if="$dev" of=/dev/null bs=4M count=32 skip=1024 iflag=direct status=none
done

fio_rate() {  # fio job options -> read bandwidth in KiB/s
  fio --name=peer --filename="$dev" --direct=1 --readonly --output-format=terse --terse-version=3 "$@" |
    awk -F';' '{print $7}'
}
field() {  # line key, n-th parenthesised group -> its number
  awk -v key="$1" -v n="$2" '$1 == key { split($0, p, "("); split(p[n + 1], v, " "); print v[1] }'
}

seq_ratios=() queue_ratios=() random_ratios=() own_ratios=()
printf '%-5s %16s %8s %17s %8s %12s %22s %8s\n' round "SeqBigWait MB/s" "fio" "SeqBigQueue MB/s" "fio" \
  "40 buffers" "RandomShortSmall kB/s" "fio"
ours() {
  out=$(cd "$mnt" && "$runner" io)
  seq_ours=$(field IO.SeqBigWait 2 <<<"$out")
  queue_ours=$(field IO.SeqBigQueue 2 <<<"$out")
  random_ours=$(field IO.RandomShortSmallWait 2 <<<"$out")
}
peer() {
  # The benchmark's sequential reads start where its random reads stopped,
  # somewhere in the first 128 MiB; fio's start is drawn the same way.
  seq_fio=$(( $(fio_rate --rw=read --bs=4M --ioengine=psync --iodepth=1 --offset=$(( RANDOM * 4096 )) \
    --size=400M) / 1024 ))
  queue_fio=$(( $(fio_rate --rw=read --bs=8M --ioengine=io_uring --iodepth=40 --offset=0 --size=320M) / 1024 ))
  random_fio=$(fio_rate --rw=randread --bs=4k --ioengine=psync --iodepth=1 --offset=0 --size=128M \
    --number_ios=500 --norandommap --randrepeat=0)
}
for round in $(seq 1 "$runs"); do
  # Who goes first alternates from round to round.
  if (( round % 2 )); then ours; peer; else peer; ours; fi
  queue_own=$("$work/queued_buffers" "$mnt" 40)

  printf '%-5s %16s %8s %17s %8s %12s %22s %8s\n' "$round" "$seq_ours" "$seq_fio" "$queue_ours" "$queue_fio" \
    "$queue_own" "$random_ours" "$random_fio"
  seq_ratios+=("$(awk -v a="$seq_ours" -v b="$seq_fio" 'BEGIN { printf "%.3f", b ? a / b : 0 }')")
  queue_ratios+=("$(awk -v a="$queue_ours" -v b="$queue_fio" 'BEGIN { printf "%.3f", b ? a / b : 0 }')")
  random_ratios+=("$(awk -v a="$random_ours" -v b="$random_fio" 'BEGIN { printf "%.3f", b ? a / b : 0 }')")
  own_ratios+=("$(awk -v a="$queue_own" -v b="$queue_fio" 'BEGIN { printf "%.3f", b ? a / b : 0 }')")
done

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo
echo "median ratio over $runs rounds (benchmark / fio, target >= 0.95):"
printf '  IO.SeqBigWait           %s   (rounds: %s)\n' "$(median "${seq_ratios[@]}")" "${seq_ratios[*]}"
printf '  IO.SeqBigQueue          %s   (rounds: %s)\n' "$(median "${queue_ratios[@]}")" "${queue_ratios[*]}"
printf '  IO.RandomShortSmallWait %s   (rounds: %s)\n' "$(median "${random_ratios[@]}")" "${random_ratios[*]}"
printf '  queued, 40 buffers      %s   (rounds: %s)\n' "$(median "${own_ratios[@]}")" "${own_ratios[*]}"
