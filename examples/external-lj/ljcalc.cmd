7
sh ./ljcalc.sh opt $inp$ $out$
>>>>
sh ./ljcalc.sh energy $inp$ $out$
>>>>
Line 1 is the number of atoms. The first block relaxes the structure in $inp$
and writes energy and relaxed coordinates to $out$; the second block only
computes the energy. $xxx$ stands for the job's base name, for log files.
