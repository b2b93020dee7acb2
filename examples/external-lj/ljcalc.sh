#!/bin/sh
# A stand-in for a quantum-chemistry package: Lennard-Jones energy (epsilon =
# sigma = 1) of the structure in $2, written to $3 in the layout atomopt reads
# back. With "opt" as $1 it first relaxes the structure by steepest descent.
# Atoms (nearly) on top of each other are a failed job: like a real program's
# converter it then gives back the starting structure with the energy 9999,
# which atomopt takes as a failed structure.
mode="$1"; in="$2"; out="$3"
awk -v mode="$mode" '
function energy(   i, j, dx, dy, dz, r2, s6, e) {
  e = 0
  for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) {
    dx = x[i] - x[j]; dy = y[i] - y[j]; dz = z[i] - z[j]
    r2 = dx*dx + dy*dy + dz*dz
    if (r2 < 1e-12) r2 = 1e-12
    s6 = 1 / (r2*r2*r2)
    e += 4 * (s6*s6 - s6)
  }
  return e
}
function gradient(   i, j, dx, dy, dz, r2, s6, f) {
  for (i = 1; i <= n; i++) { gx[i] = 0; gy[i] = 0; gz[i] = 0 }
  for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) {
    dx = x[i] - x[j]; dy = y[i] - y[j]; dz = z[i] - z[j]
    r2 = dx*dx + dy*dy + dz*dz
    if (r2 < 1e-12) r2 = 1e-12
    s6 = 1 / (r2*r2*r2)
    f = 24 * (s6 - 2*s6*s6) / r2
    gx[i] += f*dx; gy[i] += f*dy; gz[i] += f*dz
    gx[j] -= f*dx; gy[j] -= f*dy; gz[j] -= f*dz
  }
}
NR == 1 { n = $1 }
NR > 2 && NR <= n + 2 {
  k = NR - 2; s[k] = $1; x[k] = $2; y[k] = $3; z[k] = $4; x0[k] = $2; y0[k] = $3; z0[k] = $4
}
function finite(v) { return v > -1e300 && v < 1e300 }
END {
  e = energy()
  if (mode == "opt") {
    step = 0.01
    for (it = 0; it < 2000 && step > 1e-12; it++) {
      gradient()
      for (i = 1; i <= n; i++) { ox[i] = x[i]; oy[i] = y[i]; oz[i] = z[i] }
      for (i = 1; i <= n; i++) { x[i] -= step*gx[i]; y[i] -= step*gy[i]; z[i] -= step*gz[i] }
      trial = energy()
      if (trial < e) { e = trial; step *= 1.2 }
      else {
        for (i = 1; i <= n; i++) { x[i] = ox[i]; y[i] = oy[i]; z[i] = oz[i] }
        step *= 0.5
      }
    }
  }
  failed = !finite(e) || e > 1e9
  for (i = 1; i <= n; i++) {
    # Blown apart by a first step from atoms nearly on top of each other.
    if (!(x[i]^2 + y[i]^2 + z[i]^2 < 1e12)) failed = 1
  }
  if (failed) {
    e = 9999
    for (i = 1; i <= n; i++) { x[i] = x0[i]; y[i] = y0[i]; z[i] = z0[i] }
  }
  printf "%d\n%.10f\n", n, e
  for (i = 1; i <= n; i++) printf "%s %.10f %.10f %.10f\n", s[i], x[i], y[i], z[i]
}' "$in" > "$out"
