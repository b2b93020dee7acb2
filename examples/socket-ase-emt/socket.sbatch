#!/bin/bash
# The Cu13 EMT search with its ASE clients spread over a SLURM allocation:
# one client per task, started as one job step (srun), and atomopt on the
# first node, where this script runs. The clients reach atomopt over TCP at
# the first node's host name; the port is the job's own. Submit it from a
# copy of this folder on a file system every node sees:
#   sbatch socket.sbatch
#   sbatch --ntasks=8 socket.sbatch      # eight clients, eight relaxations at once
# The protocol has no authentication: anyone on the cluster's network who can
# reach the port while the job runs can connect (see the README).
#SBATCH --job-name=melliflux-socket
#SBATCH --ntasks=2            # clients, and relaxations at once
#SBATCH --cpus-per-task=1     # cores of one client
#SBATCH --time=01:00:00
#SBATCH --output=melliflux-socket-%j.out

clients="${SLURM_NTASKS:-2}"
port=$((20000 + ${SLURM_JOB_ID:-0} % 20000))
host=$(hostname)
input="${MELLIFLUX_INPUT:-cu13.inp}"
# The parameter file of this job: the address and the number of clients.
cat > socket-slurm.ff <<END
address $host:$port
clients $clients
wait 300
unit eV
END
sed "4s/^socket.ff/socket-slurm.ff/" "$input" > "slurm-$input"

srun --ntasks="$clients" --cpus-per-task="${SLURM_CPUS_PER_TASK:-1}" --exact --quiet \
  /usr/bin/python3 ase_client.py --host "$host" --port "$port" --symbols Cu13 \
  --calculator emt --wait 300 &
step=$!
# The clients only wait for atomopt: it takes the allocation's first core
# beside them and runs one thread per client.
OMP_NUM_THREADS="$clients" "${ATOMOPT:-atomopt}" "slurm-$input"
status=$?
# atomopt has told the clients to exit; the step ends with them.
for _ in $(seq 100); do kill -0 "$step" 2>/dev/null || break; sleep 0.1; done
kill "$step" 2>/dev/null
wait "$step" 2>/dev/null
exit $status
