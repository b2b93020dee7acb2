4
mkdir -p $xxx$.d && cp $inp$ $xxx$.d/start.xyz
cd $xxx$.d && OMP_NUM_THREADS=1 timeout 300 xtb start.xyz --opt --gfn 2 > xtb.log 2>&1
sh ./xtb2out.sh $xxx$.d/xtb.log $xxx$.d/xtbopt.xyz $inp$ > $out$; rm -rf $xxx$.d
>>>>
mkdir -p $xxx$.d && cp $inp$ $xxx$.d/start.xyz
cd $xxx$.d && OMP_NUM_THREADS=1 timeout 300 xtb start.xyz --gfn 2 > xtb.log 2>&1
sh ./xtb2out.sh $xxx$.d/xtb.log $inp$ $inp$ > $out$; rm -rf $xxx$.d
>>>>
Line 1 is the number of atoms. The first block relaxes the structure in $inp$
with GFN2-xTB, the second computes its energy. atomopt relaxes its population in
parallel threads: every call gets its own base name ($xxx$) and works in the
directory $xxx$.d, since xtb writes fixed file names into its working directory.
Energies are in hartree.
