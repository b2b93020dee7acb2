#!/usr/bin/env bash
# Time to the global minimum of the funnel searches: atomopt on Lennard-Jones
# and Morse (rho = 6) clusters, rigidopt on TIP4P water clusters.
#   bench/search_funnel.sh [BUILD_DIR] CASE...
# A CASE is NAME:RUNS or NAME:RUNS:CAP, NAME being lj<N>, m<N> (Morse,
# rho = 6) or w<N> ((H2O)N with examples/tip4p-water/tip4p.xyz). Each run
# starts from a random structure and stops at the first generation whose
# lowest energy is the cluster's global minimum, or after CAP seconds
# (default: the environment's CAP, else 600). Printed: one line per run,
# then per case the number of runs that reached it and the median time to
# the first hit (a run that missed counts as slower than every hit).
# A cluster without a known minimum here (unless TARGET is set) runs GEN
# generations (default 1000) and the case reports the lowest energy of its
# runs and how many runs reached it.
# Environment: MODE (default --funnel; "" for the bee colony search), CAP,
# POP (population, default 20), AMP (random-start box edge, default
# 1.1 * N^(1/3) + 1, for water 3.3 * N^(1/3) Angstrom), LIMIT (scout limit,
# default 3), GEN, TARGET, ATOMOPT and RIGIDOPT (other binaries),
# OMP_NUM_THREADS.
# The four water sizes of the acceptance runs, on a quiet machine:
#   bench/search_funnel.sh build w12:5:300 w16:5:300 w20:5:1200 w21:5:1200
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
shift || true
atomopt="${ATOMOPT:-$build/atomopt/atomopt}"
rigidopt="${RIGIDOPT:-$build/rigidopt/rigidopt}"
mode="${MODE---funnel}"
cap="${CAP:-600}"
pop="${POP:-20}"

# Putative global minima (Cambridge Cluster Database), in units of the pair
# well depth.
declare -A target=(
  [lj13]=-44.326801 [lj14]=-47.845157 [lj15]=-52.322627 [lj16]=-56.815742
  [lj17]=-61.317995 [lj18]=-66.530949 [lj19]=-72.659782 [lj20]=-77.177043
  [lj21]=-81.684571 [lj22]=-86.809782 [lj23]=-92.844472 [lj24]=-97.348815
  [lj25]=-102.372663 [lj26]=-108.315616 [lj27]=-112.873584 [lj28]=-117.822402
  [lj29]=-123.587371 [lj30]=-128.286571 [lj31]=-133.586422 [lj32]=-139.635524
  [lj33]=-144.842719 [lj34]=-150.044528 [lj35]=-155.756643 [lj36]=-161.825363
  [lj37]=-167.033672 [lj38]=-173.928427 [lj39]=-180.033185 [lj40]=-185.249839
  [lj41]=-190.536277 [lj42]=-196.277534 [lj43]=-202.364664 [lj44]=-207.688728
  [lj45]=-213.784862 [lj46]=-220.680330 [lj47]=-226.012256 [lj48]=-232.199529
  [lj49]=-239.091864 [lj50]=-244.549926 [lj51]=-251.253964 [lj52]=-258.229991
  [lj53]=-265.203016 [lj54]=-272.208631 [lj55]=-279.248470
  [lj75]=-397.492331 [lj98]=-543.665361
  # Morse, rho = 6: putative global minima, reached by every run of both
  # searches here (3 runs of 300 generations each).
  [m13]=-42.439863 [m14]=-45.619277 [m15]=-49.748409 [m16]=-53.845835
  [m17]=-57.941386 [m18]=-62.689245 [m19]=-68.492285 [m20]=-72.507782
  [m21]=-76.529139 [m22]=-81.136735 [m23]=-86.735494 [m24]=-90.685398
  [m25]=-95.127899 [m26]=-100.549598 [m27]=-104.745275 [m28]=-108.997831
  [m29]=-114.145949 [m30]=-118.432844
  # TIP4P water in kJ/mol, with this program's Coulomb constant: the lowest
  # minima that the searches here reach. The Cambridge Cluster Database lists
  # -492.9082357, -681.1925946, -872.9887545 and -916.7074303 for n = 12,
  # 16, 20 and 21, computed with the constant 1389.354848, with which the
  # same structures lie about 1.0e-4 of their energy higher.
  [w12]=-492.95852338 [w16]=-681.26144610 [w20]=-873.07789945 [w21]=-916.79949849
)

median() { sort -g | awk '{v[NR]=$1} END {if (NR==0) print "n/a"; else if (NR%2) print v[(NR+1)/2]; else print (v[NR/2]+v[NR/2+1])/2}'; }

# Writes the input and parameter files of cluster $1 into directory $2
# ($3 generations).
make_input() {
  local name="$1" dir="$2" n ff
  if [[ "$name" == w* ]]; then
    n="${name#w}"
    local amp="${AMP:-$(awk -v n="$n" 'BEGIN {printf "%.2f", 3.3 * n ^ (1 / 3)}')}"
    cp "$root/examples/tip4p-water/tip4p.xyz" "$dir/"
    printf '1\ntip4p.xyz %s\n* %s\n' "$n" "$amp" > "$dir/$name.cluster"
    printf '%s.cluster\n%s\n%s\n%s\n%s\nres\n5\n' "$name" "$pop" "$3" "${LIMIT:-3}" "$amp" \
      > "$dir/$name.inp"
    return
  fi
  n="${name#lj}"; n="${n#m}"
  local amp="${AMP:-$(awk -v n="$n" 'BEGIN {printf "%.2f", 1.1 * n ^ (1 / 3) + 1}')}"
  if [[ "$name" == lj* ]]; then
    ff=LennardJones
    { echo "$n"; for _ in $(seq "$n"); do echo "1.0 1.0"; done; } > "$dir/$name.ff"
  else
    ff=Morse
    { echo "$n"; echo "2.0"; for _ in $(seq $((n * (n - 1) / 2))); do echo "1.0 6.0 1.0"; done; } > "$dir/$name.ff"
  fi
  printf '%s\n*\n%s\n%s.ff\n%s\n%s\n%s\n%s\nres\n5\n' "$n" "$ff" "$name" "$pop" "$3" "${LIMIT:-3}" \
    "$amp" > "$dir/$name.inp"
}

# One run: prints "seconds generation energy" at the first hit, else "miss"
# with the generation and energy of the lowest structure it found.
run_once() {
  local name="$1" dir="$2" want="$3" program="$atomopt"
  [[ "$name" == w* ]] && program="$rigidopt"
  [ -x "$program" ] || { echo "build the programs first ($program)" >&2; exit 2; }
  (cd "$dir" && perl -MTime::HiRes=time -e '
    my ($cap, $want, @cmd) = @ARGV;
    my $start = time;
    my $pid = open(my $log, "-|") // die "fork: $!";
    if (!$pid) { setpgrp(0, 0); exec @cmd or die "exec: $!"; }
    local $SIG{ALRM} = sub { kill "TERM", -$pid; };
    alarm $cap;
    my ($best, $gen) = (9999, 0);
    while (my $line = <$log>) {
      my @f = split " ", $line;
      next unless @f == 7 && $f[0] =~ /^\d+$/;
      ($gen, $best) = ($f[0], $f[3]) if $f[3] < $best;
      # the minimum, or (never seen yet) below it
      if ($f[3] - $want < 1e-4) {
        printf "%.3f %d %.8f\n", time - $start, $f[0], $f[3];
        kill "TERM", -$pid; close $log; exit 0;
      }
    }
    close $log;
    printf "miss %d %.8f\n", $gen, $best;
  ' "$4" "$want" "$program" $mode "$name.inp")
}

for spec in "$@"; do
  IFS=: read -r name runs case_cap <<< "$spec"
  runs="${runs:-5}"
  case_cap="${case_cap:-$cap}"
  want="${TARGET:-${target[$name]:-}}"
  work="$(mktemp -d)"
  hits=0; times=(); finals=()
  for run in $(seq "$runs"); do
    dir="$work/$run"; mkdir -p "$dir"
    make_input "$name" "$dir" "$([ -n "$want" ] && echo 100000000 || echo "${GEN:-1000}")"
    result="$(run_once "$name" "$dir" "${want:-0}" "$case_cap")"
    printf '%s run %d: %s\n' "$name" "$run" "$result"
    finals+=("${result##* }")
    if [[ "$result" == miss* ]]; then times+=(999999); else hits=$((hits + 1)); times+=("${result%% *}"); fi
    rm -rf "$dir"
  done
  if [ -z "$want" ]; then
    low="$(printf '%s\n' "${finals[@]}" | sort -g | head -1)"
    same="$(printf '%s\n' "${finals[@]}" | awk -v l="$low" '$1 - l < 1e-5 {n++} END {print n + 0}')"
    printf '%s: lowest energy %s, reached by %d/%d runs of %s generations (mode "%s", population %s, OMP_NUM_THREADS=%s)\n' \
      "$name" "$low" "$same" "$runs" "${GEN:-1000}" "$mode" "$pop" "${OMP_NUM_THREADS:-unset}"
    rm -rf "$work"
    continue
  fi
  printf '%s: %d/%d runs reached %s; median time to the first hit %s s (mode "%s", cap %s s, population %s, OMP_NUM_THREADS=%s)\n' \
    "$name" "$hits" "$runs" "$want" "$(printf '%s\n' "${times[@]}" | median)" "$mode" "$case_cap" "$pop" \
    "${OMP_NUM_THREADS:-unset}"
  rm -rf "$work"
done
