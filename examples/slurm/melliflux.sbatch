#!/bin/bash
# An atomopt search whose calculations run as job steps spread over the
# allocation. Submit it from a copy of this folder on a file system that every
# node of the cluster sees, with the calculator beside it: ljcalc.sh of
# ../external-lj for lj7-slurm.inp (the default), xtb2out.sh of
# ../external-xtb for c4-xtb-slurm.inp:
#   sbatch melliflux.sbatch
#   ATOMOPT_INPUT=c4-xtb-slurm.inp sbatch melliflux.sbatch
#SBATCH --job-name=melliflux
#SBATCH --ntasks=4            # calculations in flight at once
#SBATCH --cpus-per-task=1     # cores of one calculation
#SBATCH --time=01:00:00
#SBATCH --signal=B:TERM@60    # SIGTERM to atomopt alone a minute before the limit
#SBATCH --output=melliflux-%j.out

# One atomopt thread per calculation in flight; atomopt itself only waits for
# them. Each calculation is started as a job step with the cores of one task.
export OMP_NUM_THREADS="${SLURM_NTASKS:-1}"
export CALC_CPUS="${SLURM_CPUS_PER_TASK:-1}"
# exec: the signals of the batch step go to atomopt itself, which then ends
# its running job steps, prints its error block and keeps its best structure.
exec "${ATOMOPT:-atomopt}" "${ATOMOPT_INPUT:-lj7-slurm.inp}"
