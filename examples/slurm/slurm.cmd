7
OMP_NUM_THREADS=${CALC_CPUS:-1} srun --nodes=1 --ntasks=1 --cpus-per-task=${CALC_CPUS:-1} --exact --quiet sh ./ljcalc.sh opt $inp$ $out$
>>>>
OMP_NUM_THREADS=${CALC_CPUS:-1} srun --nodes=1 --ntasks=1 --cpus-per-task=${CALC_CPUS:-1} --exact --quiet sh ./ljcalc.sh energy $inp$ $out$
>>>>
Each calculation is one job step of the allocation: one task with the cores
of one calculation (CALC_CPUS, set by melliflux.sbatch), which are also the
threads the calculation may use. srun waits while every core of the
allocation is busy. ljcalc.sh is the stand-in calculator of ../external-lj;
put your own program's command lines here instead.
