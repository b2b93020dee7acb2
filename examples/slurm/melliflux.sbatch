#!/bin/bash
# An atomopt search (or an isomerscan scan) whose calculations run as job
# steps spread over the allocation, and that goes on in a follow-up job when
# the time limit ends it. Submit it from a copy of this folder on a file
# system that every node of the cluster sees, with the calculator beside it:
# ljcalc.sh of ../external-lj for lj7-slurm.inp (the default), xtb2out.sh of
# ../external-xtb for c4-xtb-slurm.inp, xtb2out.sh of ../isomerscan-xtb for
# the isomer scan c2h6o-xtb-slurm.inp:
#   sbatch melliflux.sbatch
#   sbatch --ntasks=8 melliflux.sbatch            # eight calculations in flight
#   MELLIFLUX_INPUT=c4-xtb-slurm.inp sbatch melliflux.sbatch
#   MELLIFLUX_PROGRAM=isomerscan MELLIFLUX_INPUT=c2h6o-xtb-slurm.inp sbatch melliflux.sbatch
# MELLIFLUX_PROGRAM names the program (default atomopt; ATOMOPT and
# ATOMOPT_INPUT are still read as before).
#SBATCH --job-name=melliflux
#SBATCH --ntasks=2            # calculations in flight at once (--ntasks=N for more)
#SBATCH --cpus-per-task=1     # cores of one calculation
#SBATCH --time=01:00:00
#SBATCH --signal=B:TERM@60    # SIGTERM to this script a minute before the limit
#SBATCH --output=melliflux-%j.out

# One thread of the program per calculation in flight; the program itself
# only waits for them. Each calculation is started as a job step with the
# cores of one task.
export OMP_NUM_THREADS="${SLURM_NTASKS:-1}"
export CALC_CPUS="${SLURM_CPUS_PER_TASK:-1}"
program="${MELLIFLUX_PROGRAM:-${ATOMOPT:-atomopt}}"
input="${MELLIFLUX_INPUT:-${ATOMOPT_INPUT:-lj7-slurm.inp}}"

# A follow-up job continues the run from its checkpoint, the result name
# (line 1 of an isomerscan input, 6 of a rigidopt one, 9 of an atomopt one)
# followed by ".checkpoint"; a run stopped before it wrote one has saved
# nothing, and starts afresh.
options=()
if [ "${MELLIFLUX_CONTINUE:-0}" = 1 ]; then
  case "$(basename "$program")" in
    isomerscan) line=1 ;;
    rigidopt) line=6 ;;
    *) line=9 ;;
  esac
  result=$(sed -n "${line}{s/#.*//;p;}" "$input" | tr -d '\r' | awk '{ print $1 }')
  if [ -n "$result" ] && [ -e "$result.checkpoint" ]; then
    options+=(--continue)
  else
    echo "melliflux.sbatch: no checkpoint [ $result.checkpoint ] yet: the run starts afresh."
  fi
fi

# The time-limit signal comes to this script: it passes it on to the
# program, which ends its running job steps, writes its checkpoint and its
# error block; then the script submits the job that goes on from there. A job that
# is cancelled (scancel without --batch) ends the chain.
stopped=0
trap 'stopped=1; kill -TERM "$pid" 2>/dev/null' TERM USR1
"$program" "${options[@]}" "$input" &
pid=$!
# wait returns early when the trap runs; the run has ended once its process has.
while :; do
  wait "$pid"
  status=$?
  kill -0 "$pid" 2>/dev/null || break
done

state=$(squeue -h -j "$SLURM_JOB_ID" -o %T 2>/dev/null)
if [ "$stopped" = 1 ] && [ "$state" = RUNNING ]; then
  follow=(--parsable --dependency="afterany:$SLURM_JOB_ID" --export=ALL,MELLIFLUX_CONTINUE=1
          --ntasks="${SLURM_NTASKS:-2}" --cpus-per-task="${SLURM_CPUS_PER_TASK:-1}")
  limit=$(squeue -h -j "$SLURM_JOB_ID" -o %l 2>/dev/null)
  if [ -n "$limit" ] && [ "$limit" != UNLIMITED ]; then follow+=(--time="$limit"); fi
  script="${MELLIFLUX_SBATCH:-$SLURM_SUBMIT_DIR/melliflux.sbatch}"
  if id=$(cd "$SLURM_SUBMIT_DIR" && sbatch "${follow[@]}" "$script"); then
    echo "melliflux.sbatch: the run goes on in job ${id%%;*}."
  else
    echo "melliflux.sbatch: cannot submit the job that continues the run;" \
         "continue it with: MELLIFLUX_CONTINUE=1 sbatch $script" >&2
  fi
fi
exit "$status"
