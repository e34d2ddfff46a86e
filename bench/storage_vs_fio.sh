#!/usr/bin/env bash
# The volume benchmark's read rates next to fio doing the same reads on the
# same device: a 13 GiB loop-device volume (sparse image, direct I/O,
# ext4), whose read stretches hold real data so that reads reach the disk.
#
#   IO.SeqBigWait          MB/sec  vs fio psync read,       bs=4M, iodepth 1, 400 MiB
#   IO.SeqBigQueue         MB/sec  vs fio io_uring read,    bs=8M, iodepth 40, 320 MiB
#   IO.RandomShortSmallWait kB/sec vs fio psync randread,   bs=4k, 500 reads in the first 128 MiB
#
# Every fio job runs with --direct=1 --readonly, twice: with fio's default
# memory, and with --iomem=shmhuge (its buffers on huge pages, fio at its
# best; the huge pages it needs are reserved through vm.nr_hugepages for
# the run, and the old value is put back afterwards, also after a failure).
# Each of RUNS rounds (5 by default) runs the benchmark once and the fio
# jobs once, in turn, so both see the disk alike. Printed at the end, as
# medians of the rounds: our figure / fio at its best (the better of its
# two memories in that round), and our figure / fio default. Target: 0.95
# or more of fio at its best, each. Needs root.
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
image=$work/image
mnt=$work/mnt
old_hugepages=$(cat /proc/sys/vm/nr_hugepages)
cleanup() {
  cd /
  echo "$old_hugepages" >/proc/sys/vm/nr_hugepages || echo "storage_vs_fio: could not restore vm.nr_hugepages=$old_hugepages" >&2
  if mountpoint -q "$mnt"; then umount "$mnt" || umount -l "$mnt"; fi
  # Only the devices that back our image: detach what we attached.
  for d in $(losetup -n -O NAME -j "$image"); do losetup -d "$d"; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP  # a signal ends the script through the clean-up too
c++ -O2 -std=c++17 -I"$src/src" "$src/bench/queued_buffers.cpp" "$src/build/default/libmarnoscope_probe.a" \
  $(pkg-config --libs liburing) -pthread -o "$work/queued_buffers"

# fio's shmhuge memory for its largest job, in 2 MiB pages: 8 MiB buffers
# for its io_uring ring, whose depth of 40 fio rounds up to 64, and some
# room for its alignment (measured: 259 pages).
hugepages_needed=$(( 64 * 8 / 2 + 8 ))
echo $(( old_hugepages + hugepages_needed )) >/proc/sys/vm/nr_hugepages
free_hugepages=$(awk '/^HugePages_Free:/ { print $2 }' /proc/meminfo)
if (( free_hugepages < hugepages_needed )); then
  echo "storage_vs_fio: only $free_hugepages free huge pages of the $hugepages_needed needed (memory too fragmented?)" >&2
  exit 1
fi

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

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b ? a / b : 0 }'; }
larger() { if (( $1 > $2 )); then echo "$1"; else echo "$2"; fi; }

best_seq=() best_queue=() best_random=() default_seq=() default_queue=() default_random=() own_ratios=()
printf '%-5s %10s %8s %8s %11s %8s %8s %9s %12s %8s %8s\n' round "SeqBigWait" "fio" "fio huge" \
  "SeqBigQueue" "fio" "fio huge" "40 bufs" "RandomShort" "fio" "fio huge"
printf '%-5s %10s %8s %8s %11s %8s %8s %9s %12s %8s %8s\n' "" "MB/s" "MB/s" "MB/s" "MB/s" "MB/s" "MB/s" \
  "MB/s" "kB/s" "kB/s" "kB/s"
ours() {
  out=$(cd "$mnt" && "$runner" io)
  seq_ours=$(field IO.SeqBigWait 2 <<<"$out")
  queue_ours=$(field IO.SeqBigQueue 2 <<<"$out")
  random_ours=$(field IO.RandomShortSmallWait 2 <<<"$out")
}
peer() {  # fio's memory options (none, or --iomem=shmhuge) -> seq_fio queue_fio random_fio
  # The benchmark's sequential reads start where its random reads stopped,
  # somewhere in the first 128 MiB; fio's start is drawn the same way.
  seq_fio=$(( $(fio_rate "$@" --rw=read --bs=4M --ioengine=psync --iodepth=1 --offset=$(( RANDOM * 4096 )) \
    --size=400M) / 1024 ))
  queue_fio=$(( $(fio_rate "$@" --rw=read --bs=8M --ioengine=io_uring --iodepth=40 --offset=0 --size=320M) / 1024 ))
  random_fio=$(fio_rate "$@" --rw=randread --bs=4k --ioengine=psync --iodepth=1 --offset=0 --size=128M \
    --number_ios=500 --norandommap --randrepeat=0)
}
peers() {
  peer
  seq_default=$seq_fio queue_default=$queue_fio random_default=$random_fio
  peer --iomem=shmhuge
  seq_huge=$seq_fio queue_huge=$queue_fio random_huge=$random_fio
}
for round in $(seq 1 "$runs"); do
  # Who goes first alternates from round to round.
  if (( round % 2 )); then ours; peers; else peers; ours; fi
  queue_own=$("$work/queued_buffers" "$mnt" 40)

  printf '%-5s %10s %8s %8s %11s %8s %8s %9s %12s %8s %8s\n' "$round" "$seq_ours" "$seq_default" "$seq_huge" \
    "$queue_ours" "$queue_default" "$queue_huge" "$queue_own" "$random_ours" "$random_default" "$random_huge"
  best_seq+=("$(ratio "$seq_ours" "$(larger "$seq_default" "$seq_huge")")")
  best_queue+=("$(ratio "$queue_ours" "$(larger "$queue_default" "$queue_huge")")")
  best_random+=("$(ratio "$random_ours" "$(larger "$random_default" "$random_huge")")")
  default_seq+=("$(ratio "$seq_ours" "$seq_default")")
  default_queue+=("$(ratio "$queue_ours" "$queue_default")")
  default_random+=("$(ratio "$random_ours" "$random_default")")
  own_ratios+=("$(ratio "$queue_own" "$(larger "$queue_default" "$queue_huge")")")
done

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo
echo "median ratios over $runs rounds (target: >= 0.95 of fio at its best):"
printf '  %-24s %13s %13s\n' "" "/ fio best" "/ fio default"
printf '  %-24s %13s %13s\n' IO.SeqBigWait "$(median "${best_seq[@]}")" "$(median "${default_seq[@]}")"
printf '  %-24s %13s %13s\n' IO.SeqBigQueue "$(median "${best_queue[@]}")" "$(median "${default_queue[@]}")"
printf '  %-24s %13s %13s\n' IO.RandomShortSmallWait "$(median "${best_random[@]}")" "$(median "${default_random[@]}")"
printf '  %-24s %13s\n' "queued, 40 buffers" "$(median "${own_ratios[@]}")"
echo "per round, / fio best:    SeqBigWait ${best_seq[*]}; SeqBigQueue ${best_queue[*]}; RandomShort ${best_random[*]}"
echo "per round, / fio default: SeqBigWait ${default_seq[*]}; SeqBigQueue ${default_queue[*]}; RandomShort ${default_random[*]}"
