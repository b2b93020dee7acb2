#!/usr/bin/env bash
# Records what the programs print and write for every shipped example, so
# that a change meant to keep behaviour (a restructuring, an optimization)
# can be checked byte for byte against a build from before it.
#
#   scripts/golden-outputs.sh record BUILD OUTDIR     run every case, keep its output
#   scripts/golden-outputs.sh compare OLD_BUILD NEW_BUILD
#                                                     both builds side by side, then diff
#   scripts/golden-outputs.sh check BUILD REFDIR      one build against a recording
#
# Each case is one seeded single-thread run (--seed 11, OMP_NUM_THREADS=1)
# of an example, its generation or calculation count cut down so that the
# whole set takes a few minutes. Kept per case: the standard output with the
# run frame's volatile tokens masked (build values, dates, run times, process
# id, user and host, the program's path) and every file the run left, the
# running-best files renamed from their process-specific name to OPT.*.
# isomerscan runs with xtb (skipped, and said so, without it) and with a
# stand-in calculator. Floating-point results depend on the machine's vector
# units (-march=native), so a recording is compared on the machine that made
# it; compare needs no recording.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
CASE_FILTER="${CASE_FILTER:-}"

# name | program | example | input | edits (LINE=VALUE,...) | options
cases() {
  cat <<'EOF'
lj13|atomopt|lj13|lj13.inp|6=40|
lj13-funnel|atomopt|lj13|lj13.inp|6=40|--funnel
lj38|atomopt|lj38|lj38.inp|6=40|
lj38-funnel|atomopt|lj38|lj38.inp|6=60|--funnel
lj75|atomopt|lj75|lj75.inp|6=20|
lj75-funnel|atomopt|lj75|lj75.inp|6=60|--funnel
lj98|atomopt|lj98|lj98.inp|6=10|
lj98-funnel|atomopt|lj98|lj98.inp|6=40|--funnel
morse|atomopt|morse|m13.inp|6=40|
morse-funnel|atomopt|morse|m13.inp|6=40|--funnel
gold-gupta|atomopt|gold-gupta|au13.inp|6=30|
gold-gupta-funnel|atomopt|gold-gupta|au13.inp|6=30|--funnel
argon-krypton|atomopt|argon-krypton|arkr13.inp|6=40|
argon-krypton-funnel|atomopt|argon-krypton|arkr13.inp|6=40|--funnel
external-lj|atomopt|external-lj|lj7-external.inp|6=3|
external-lj-funnel|atomopt|external-lj|lj7-external.inp|6=3|--funnel
external-xtb|atomopt|external-xtb|c4-xtb.inp|6=2|
external-xtb-funnel|atomopt|external-xtb|c4-xtb.inp|6=2|--funnel
water2|rigidopt|tip4p-water|water2.inp|3=20|
water6|rigidopt|tip4p-water|water6.inp|3=20|
water6-funnel|rigidopt|tip4p-water|water6.inp|3=60|--funnel
water10|rigidopt|tip4p-water|water10.inp|3=10|
water10-funnel|rigidopt|tip4p-water|water10.inp|3=40|--funnel
water20-funnel|rigidopt|tip4p-water|water20.inp|3=20|--funnel
nacl-water|rigidopt|nacl-water|nacl-water6.inp|3=20|
nacl-water-funnel|rigidopt|nacl-water|nacl-water6.inp|3=60|--funnel
c2h6o-standin|isomerscan|isomerscan-xtb|c2h6o.inp|4=14|standin
c2h6o-sphere-standin|isomerscan|isomerscan-xtb|c2h6o.inp|3=sphere,4=12|standin
c2h6o-xtb|isomerscan|isomerscan-xtb|c2h6o.inp|4=4|
EOF
}

# The stand-in calculator of the isomer scans: the energy follows from the
# structure, the structure comes back unchanged.
standin() {
  cat <<'EOF'
#!/bin/sh
awk 'NR == 1 { print; next } NR == 2 { next } { e -= ($2 + 2 * $3 + 3 * $4) ^ 2; a[NR] = $0 }
     END { printf "%.6f\n", e / 100; for (k = 3; k <= NR; ++k) print a[k] }' "$1" > "$2"
EOF
}

mask() {
  sed -E \
    -e 's/^(Compiled by:    ).*/\1<build>/' \
    -e 's/^(Compiling date: ).*/\1<build>/' \
    -e 's/^(C\+\+ compiler:   ).*/\1<build>/' \
    -e 's/^(C\+\+ options:    ).*/\1<build>/' \
    -e 's/^((Program starts|Normal termination|Error termination) at ).*\./\1<time>./' \
    -e 's/^(Total run time: ).*/\1<time>/' \
    -e 's/^(Process ID:   ).*/\1<pid>/' \
    -e 's/^(Run by:       ).*/\1<user>/' \
    -e 's/^(Available CPU cores:    ).*/\1<cores>/' \
    -e 's/^(Command line: " )[^ ]*\/([a-z]+ )/\1\2/' \
    -e 's/melliflux[^ ]*-OPT/<tmpfn>-OPT/g' \
    -e 's/^( *[0-9]+ +[^ ]+ +)[0-9]+(   [A-Za-z])/\1<s>\2/'
}

run_case() {  # build outdir name program example input edits options
  local build="$1" out="$2" name="$3" program="$4" example="$5" input="$6" edits="$7" options="$8"
  local bin="$build/$program/$program"
  local work
  work="$(mktemp -d)"
  cp -r "$root/examples/$example/." "$work/"
  if [ "$options" = standin ]; then
    standin > "$work/calc.sh"
    # the commands between the two '>>>>' lines become the stand-in's one line
    awk 'BEGIN { m = 0 } /^>>>>/ { m++; print; if (m == 1) print "sh ./calc.sh $inp$ $out$ $xxx$"; next }
         m != 1 { print }' "$work/$input" > "$work/$input.new"
    mv "$work/$input.new" "$work/$input"
    options=""
  elif [ "$program" = isomerscan ] || [ "$example" = external-xtb ]; then
    if ! command -v xtb >/dev/null; then
      echo "  $name: skipped (no xtb)"
      rm -rf "$work"
      return
    fi
  fi
  local IFS_SAVE="$IFS"
  IFS=','
  for e in $edits; do
    local line="${e%%=*}" value="${e#*=}"
    awk -v n="$line" -v v="$value" 'NR == n { print v; next } { print }' "$work/$input" > "$work/$input.new"
    mv "$work/$input.new" "$work/$input"
  done
  IFS="$IFS_SAVE"
  local before
  before="$(cd "$work" && find . -type f | sort)"
  local status=0
  # shellcheck disable=SC2086
  (cd "$work" && OMP_NUM_THREADS=1 timeout 900 "$bin" $options --seed 11 "$input" > stdout.raw 2>stderr.txt) ||
    status=$?
  mkdir -p "$out/$name/files"
  mask < "$work/stdout.raw" > "$out/$name/stdout.txt"
  echo "$status" > "$out/$name/status"
  cp "$work/stderr.txt" "$out/$name/stderr.txt"
  (cd "$work" && find . -type f | sort) | while read -r f; do
    case "$f" in ./stdout.raw|./stderr.txt) continue ;; esac
    if grep -qxF "$f" <<<"$before" && cmp -s "$work/$f" "$root/examples/$example/$f" 2>/dev/null; then
      continue
    fi
    local target="${f#./}"
    target="$(sed -E 's/melliflux[^/]*-OPT/OPT/' <<<"$target")"
    mkdir -p "$out/$name/files/$(dirname "$target")"
    cp "$work/$f" "$out/$name/files/$target"
  done
  rm -rf "$work"
  echo "  $name: status $status"
}

record() {  # build outdir
  local build out
  build="$(cd "$1" && pwd)"
  out="$2"
  mkdir -p "$out"
  cases | while IFS='|' read -r name program example input edits options; do
    if [ -n "$CASE_FILTER" ] && ! grep -qE "$CASE_FILTER" <<<"$name"; then continue; fi
    run_case "$build" "$out" "$name" "$program" "$example" "$input" "$edits" "$options"
  done
}

case "${1:-}" in
  record)
    [ $# -eq 3 ] || { echo "usage: $0 record BUILD OUTDIR" >&2; exit 2; }
    record "$2" "$3"
    ;;
  compare)
    [ $# -eq 3 ] || { echo "usage: $0 compare OLD_BUILD NEW_BUILD" >&2; exit 2; }
    tmp="$(mktemp -d)"
    echo "old build: $2"
    record "$2" "$tmp/old"
    echo "new build: $3"
    record "$3" "$tmp/new"
    if diff -r "$tmp/old" "$tmp/new"; then
      echo "identical: every case"
      rm -rf "$tmp"
    else
      echo "DIFFERENT (recordings kept in $tmp)"
      exit 1
    fi
    ;;
  check)
    [ $# -eq 3 ] || { echo "usage: $0 check BUILD REFDIR" >&2; exit 2; }
    tmp="$(mktemp -d)"
    record "$2" "$tmp/new"
    # With CASE_FILTER only the cases run are compared.
    mkdir -p "$tmp/ref"
    for d in "$tmp"/new/*/; do cp -r "$3/$(basename "$d")" "$tmp/ref/" 2>/dev/null || true; done
    if diff -r "$tmp/ref" "$tmp/new"; then
      echo "identical: every case"
      rm -rf "$tmp"
    else
      echo "DIFFERENT (recording kept in $tmp/new)"
      exit 1
    fi
    ;;
  *)
    echo "usage: $0 record BUILD OUTDIR | compare OLD_BUILD NEW_BUILD | check BUILD REFDIR" >&2
    exit 2
    ;;
esac
