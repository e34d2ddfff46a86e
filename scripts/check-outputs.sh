#!/usr/bin/env bash
# check-outputs.sh REPORT [--write | --reference REPORT2 | --commit REV] [--keep DIR]
#
# Runs marnoscope-report (the program REPORT) over every run file in docs/
# and tests/ and the real sets under bench/real-sets/: json, jsonl, csv and
# prom of each file and of all at once, compare (text, --json, --paired,
# --sample repetition, other alpha and threshold; one set alone), html and
# plot, and each form written with -o. Each case
# is its exit status, its standard output and error, and the file it wrote.
#
# - no option: each case's SHA-256 is checked against tests/outputs.sha256,
#   the sums of the outputs as they are meant to be; the cases that differ
#   are named, and the status is 1;
# - --write: tests/outputs.sha256 is written from REPORT's outputs (do this
#   only where an output is meant to change, and say so in the commit);
# - --reference REPORT2: REPORT2 runs every case too, and each case that
#   differs is shown as a diff;
# - --commit REV: REPORT2 is built from revision REV (a git worktree under
#   build/), then as --reference;
# - --keep DIR: every case's output is left in DIR/NAME.
set -euo pipefail
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
sums=$src/tests/outputs.sha256

usage() { echo "usage: check-outputs.sh REPORT [--write | --reference REPORT2 | --commit REV] [--keep DIR]" >&2; exit 2; }
[ $# -ge 1 ] || usage
report=$(realpath "$1"); shift
mode=check reference= keep=
while [ $# -gt 0 ]; do
  case $1 in
    --write) mode=write ;;
    --reference) [ $# -ge 2 ] || usage; mode=reference; reference=$(realpath "$2"); shift ;;
    --commit) [ $# -ge 2 ] || usage; mode=commit; reference=$2; shift ;;
    --keep) [ $# -ge 2 ] || usage; keep=$2; shift ;;
    *) usage ;;
  esac
  shift
done
[ -x "$report" ] || { echo "check-outputs.sh: $report is not a program" >&2; exit 2; }

if [ $mode = commit ]; then
  tree=$src/build/reference-$reference
  if [ ! -d "$tree" ]; then
    git -C "$src" worktree add --detach "$tree" "$reference" >/dev/null
  fi
  cmake -S "$tree" -B "$tree/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARNOSCOPE_TESTS=OFF >/dev/null
  cmake --build "$tree/build" --target marnoscope_report -j "$(nproc)" >/dev/null
  reference=$tree/build/marnoscope-report
  mode=reference
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The cases, one a line: a name, then the arguments (paths relative to the
# tree; OUT is the file that html and plot write). A name that ends in
# "<" gives its first file as standard input instead ("-").
cases() {
  local f each all=() docs=docs/compare-runs
  for f in $docs/*.txt tests/data/*.txt tests/fuzz/results_seeds/* tests/fake_cpu/data/*.report \
           tests/fuzz/seeds/* tests/fake_cpu/data/*.dump; do
    all+=("$f")
    each=${f//\//_}
    for form in json jsonl csv prom; do
      echo "$form.$each $form $f"
    done
    echo "lenient-json.$each --lenient json $f"
  done
  for form in json jsonl csv prom; do
    echo "$form.all --lenient $form ${all[*]}"
  done
  for form in "" json jsonl csv prom compare html plot fleet history; do
    echo "help.${form:-report} $form --help"
  done
  echo "json.stdin< json $docs/linux-1.txt"
  echo "missing-file json $docs/no-such-file.txt"

  local sets=("$docs/quiet-a.txt $docs/stream.txt"
              "$docs/linux-1.txt $docs/linux-2.txt $docs/linux-3.txt"
              "$docs/quiet-a.txt $docs/quiet-b.txt $docs/stream.txt $docs/cpu.txt"
              "$docs/windows.txt $docs/linux-1.txt"
              "$docs/cpu.txt $docs/quiet-a.txt"
              "$docs/quiet-a.txt tests/fuzz/results_seeds/joined-runs"
              "$docs/linux-1.txt tests/fake_cpu/data/amd_epyc_kvm.report $docs/linux-2.txt"
              "$docs/quiet-b.txt tests/data/memspeed-later-runs-slower.txt")
  local round dir
  for round in bench/real-sets/*/round-*; do
    sets+=("$round/memspeed-a.txt $round/memspeed-b.txt $round/memspeed-load.txt"
           "$round/speed-a.txt $round/speed-b.txt")
  done
  local i=0 s options
  for s in "${sets[@]}"; do
    i=$((i + 1))
    for options in "" "--json" "--paired" "--json --paired" "--sample repetition" \
                   "--json --sample repetition" "--alpha 0.01 --threshold 0.2"; do
      echo "compare${options// /}.$i compare $options $s"
    done
    # The pages and charts cost a gnuplot run each: the sets of docs/ and
    # the first round only.
    if [ $i -le 10 ]; then
      for options in "" "--paired" "--sample repetition"; do
        echo "html${options// /}.$i html $options OUT $s"
        echo "plot${options// /}.$i plot $options OUT $s"
      done
    fi
  done
  echo "compare.stdin< compare $docs/quiet-a.txt $docs/stream.txt"
  # One set alone: its own table.
  for f in $docs/*.txt; do
    each=${f//\//_}
    echo "compare-one.$each compare $f"
    echo "compare-one-json.$each compare --json $f"
  done
  echo "compare-one.stdin< compare $docs/linux-1.txt"
  # -o FILE: what standard output would show, written whole to the file.
  for form in json jsonl csv prom; do
    echo "$form-o.linux-1 $form -o OUT $docs/linux-1.txt"
  done
  echo "compare-o.1 compare -o OUT $docs/quiet-a.txt $docs/stream.txt"
  echo "compare-json-o.1 compare --json -o OUT $docs/quiet-a.txt $docs/stream.txt"
  echo "html-o.1 html -o OUT $docs/quiet-a.txt $docs/stream.txt"
  echo "plot-o.1 plot -o OUT $docs/quiet-a.txt $docs/stream.txt"
  # A history of three machines with a step, one with a new kernel beside it.
  local history=tests/data/history
  for options in "" "--json" "--prom" "--html" "--alpha 0.05 --threshold 0.1"; do
    echo "history${options// /}.1 history $options -o OUT $history"
  done
  echo "history.one history $history/g00-m0000"
  echo "jsonl-folder.1 jsonl $history/g00-m0000/"
  echo "prom-folder.1 prom $history/g00-m0000/"
  echo "history-missing history $history/no-such-machine"
}

# run PROGRAM DIR NAME ARGS...: the case's outputs into DIR/NAME.
run() {
  local program=$1 dir=$2 name=$3 out=$2/$3.out status=0
  shift 3
  local args=() a
  for a in "$@"; do
    if [ "$a" = OUT ]; then args+=("$out"); else args+=("$a"); fi
  done
  rm -f "$out"
  if [[ $name == *"<" ]]; then
    # The first file comes from standard input.
    local first=
    for a in "${!args[@]}"; do
      if [ -f "${args[$a]}" ]; then first=${args[$a]}; args[$a]=-; break; fi
    done
    "$program" "${args[@]}" < "$first" > "$dir/$name.stdout" 2> "$dir/$name.stderr" || status=$?
  else
    "$program" "${args[@]}" < /dev/null > "$dir/$name.stdout" 2> "$dir/$name.stderr" || status=$?
  fi
  {
    echo "status $status"
    echo "--- stdout"; cat "$dir/$name.stdout"
    echo "--- stderr"; cat "$dir/$name.stderr"
    echo "--- file"; [ -f "$out" ] && cat "$out"
  } > "$dir/$name"
  rm -f "$dir/$name.stdout" "$dir/$name.stderr" "$out"
}

# run_all PROGRAM DIR: every case.
run_all() {
  local name args
  mkdir -p "$2"
  cd "$src"
  while read -r name args; do
    # shellcheck disable=SC2086 # the arguments split at spaces
    run "$1" "$2" "$name" $args
  done < <(cases)
}

run_all "$report" "$work/new"
count=$(cases | wc -l)
[ -z "$keep" ] || { mkdir -p "$keep"; cp "$work"/new/* "$keep"/; }

case $mode in
  write)
    cases | while read -r name _; do (cd "$work/new" && sha256sum "$name"); done > "$sums"
    echo "check-outputs.sh: $count cases written to ${sums#$src/}"
    ;;
  check)
    [ -f "$sums" ] || { echo "check-outputs.sh: no ${sums#$src/}" >&2; exit 2; }
    if (cd "$work/new" && sha256sum --quiet --check "$sums" > "$work/failed" 2>&1); then
      echo "check-outputs.sh: $count cases, every output as before"
    else
      grep ': FAILED' "$work/failed" | sed 's/: FAILED.*$//; s/^/differs: /'
      echo "check-outputs.sh: $(grep -c FAILED "$work/failed") of $count cases differ (--reference shows how)" >&2
      exit 1
    fi
    ;;
  reference)
    run_all "$reference" "$work/old"
    if diff -r -u "$work/old" "$work/new"; then
      echo "check-outputs.sh: $count cases, every output as the reference's"
    else
      echo "check-outputs.sh: outputs differ from the reference's (above)" >&2
      exit 1
    fi
    ;;
esac
