#!/bin/sh
# A stand-in for a quantum-chemistry package: Lennard-Jones energy (epsilon =
# sigma = 1) of the structure in $2, written to $3 in the layout atomopt reads
# back. With "opt" as $1 it first relaxes the structure by steepest descent.
mode="$1"; in="$2"; out="$3"
awk -v mode="$mode" '
function energy(   i, j, dx, dy, dz, r2, s6, e) {
  e = 0
  for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) {
    dx = x[i] - x[j]; dy = y[i] - y[j]; dz = z[i] - z[j]
    r2 = dx*dx + dy*dy + dz*dz; s6 = 1 / (r2*r2*r2)
    e += 4 * (s6*s6 - s6)
  }
  return e
}
function gradient(   i, j, dx, dy, dz, r2, s6, f) {
  for (i = 1; i <= n; i++) { gx[i] = 0; gy[i] = 0; gz[i] = 0 }
  for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) {
    dx = x[i] - x[j]; dy = y[i] - y[j]; dz = z[i] - z[j]
    r2 = dx*dx + dy*dy + dz*dz; s6 = 1 / (r2*r2*r2)
    f = 24 * (s6 - 2*s6*s6) / r2
    gx[i] += f*dx; gy[i] += f*dy; gz[i] += f*dz
    gx[j] -= f*dx; gy[j] -= f*dy; gz[j] -= f*dz
  }
}
NR == 1 { n = $1 }
NR > 2 && NR <= n + 2 { k = NR - 2; s[k] = $1; x[k] = $2; y[k] = $3; z[k] = $4 }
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
  printf "%d\n%.10f\n", n, e
  for (i = 1; i <= n; i++) printf "%s %.10f %.10f %.10f\n", s[i], x[i], y[i], z[i]
}' "$in" > "$out"
