4
mkdir -p $xxx$.d && cp $inp$ $xxx$.d/start.xyz
cd $xxx$.d && OMP_NUM_THREADS=${CALC_CPUS:-1} srun --nodes=1 --ntasks=1 --cpus-per-task=${CALC_CPUS:-1} --exact --quiet timeout 3000 xtb start.xyz --opt --gfn 2 > xtb.log 2>&1
sh ./xtb2out.sh $xxx$.d/xtb.log $xxx$.d/xtbopt.xyz $inp$ > $out$; rm -rf $xxx$.d
>>>>
mkdir -p $xxx$.d && cp $inp$ $xxx$.d/start.xyz
cd $xxx$.d && OMP_NUM_THREADS=${CALC_CPUS:-1} srun --nodes=1 --ntasks=1 --cpus-per-task=${CALC_CPUS:-1} --exact --quiet timeout 3000 xtb start.xyz --gfn 2 > xtb.log 2>&1
sh ./xtb2out.sh $xxx$.d/xtb.log $inp$ $inp$ > $out$; rm -rf $xxx$.d
>>>>
The commands of ../external-xtb with xtb started as a job step: one task with
CALC_CPUS cores (set by melliflux.sbatch), which are also xtb's threads. Use
it with xtb2out.sh of ../external-xtb and ATOMOPT_INPUT=c4-xtb-slurm.inp.
