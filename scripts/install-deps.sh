#!/usr/bin/env bash
# Installs the Debian packages that Marnoscope needs, if they are missing.
#   install-deps.sh build   what building and running needs
#   install-deps.sh test    that, plus everything the tests and benchmarks use
set -euo pipefail

mode=${1:-build}

build_packages=(
  cmake make g++ pkg-config liburing-dev
  nlohmann-json3-dev libcli11-dev  # marnoscope-report: JSON and its command line
  libsimdjson-dev                  # marnoscope-report: JSON Lines read fast
  scdoc                            # man pages, built to roff
  dpkg-dev file                    # the .deb's dependencies (dpkg-shlibdeps)
)
test_packages=(
  libgtest-dev libgmock-dev        # GoogleTest
  clang libclang-rt-14-dev         # the libFuzzer targets
  g++-mingw-w64-i686               # the Windows DLL
  wine wine32                      # running the DLL (wine32 needs i386)
  cpuid                            # the real processor's raw CPUID dump
  binutils valgrind strace time    # export tables, read counts, syscalls, peak memory
  util-linux e2fsprogs             # loop-device volumes (losetup, mkfs.ext4)
  fio sysbench                     # peers of the benchmarks
  btrfs-progs xfsprogs             # btrfs and XFS loop-device volumes
  python3-jsonschema jq            # validating result documents; docs/report.md's fleet example
  python3-scipy                    # the comparison's statistics checked against scipy.stats
  r-cran-maxstat r-cran-strucchange  # the history's change test against R's maxstat; its peer, strucchange
  stress-ng                        # the load of the real sets of 2026-12-25 (bench/real-sets)
  prometheus prometheus-node-exporter curl  # promtool, the textfile collector, one scrape of it
  gnuplot-nox                      # the report's charts
  chromium python3-pil fonts-dejavu-core  # the page in a real browser, its screenshot
  tmux                             # a real terminal for the progress line
  procps                           # pgrep: a run's process under Wine
  lintian unzip                    # checking the .deb; the Windows ZIP
  man-db groff-base bash-completion systemd  # man pages, completion, unit checks
)

packages=("${build_packages[@]}")
[ "$mode" = test ] && packages+=("${test_packages[@]}")

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
if printf '%s\n' "${missing[@]}" | grep -qx wine32 && ! dpkg --print-foreign-architectures | grep -qx i386; then
  as_root dpkg --add-architecture i386
fi
as_root apt-get update -qq
as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
