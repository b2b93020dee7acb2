#!/usr/bin/python3
"""The figures of the Socket force field, side by side on this machine:

  LJ38 relaxations per second through the built-in Lennard-Jones force
  field, through one ASE client (its LennardJones calculator) and through
  the external-program exchange (examples/external-lj/ljcalc.sh, the same
  energy); the same with two ASE clients and two threads (the speed-up); and
  the time an LJ13 search (examples/lj13, seeded) takes until its table first
  shows the global minimum -44.326801, by each path.

  bench/socket_measure.py BUILD [COUNT]

BUILD is a build tree configured with -DMELLIFLUX_BENCHMARKS=ON (for
bench/socket_trial); run it with Debian's /usr/bin/python3 (python3-ase).
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = os.path.abspath(sys.argv[1])
count = int(sys.argv[2]) if len(sys.argv) > 2 else 40
trial = os.path.join(build, "bench", "socket_trial")
atomopt = os.path.join(build, "atomopt", "atomopt")
client = os.path.join(root, "examples", "socket-ase-emt", "ase_client.py")
work = tempfile.mkdtemp(prefix="melliflux-socket-measure-")


def clients(name, symbols, k):
    return [subprocess.Popen(["/usr/bin/python3", client, "--unix", name, "--symbols", symbols,
                              "--calculator", "lj"]) for _ in range(k)]


def finish(procs):
    for p in procs:
        try:
            p.wait(timeout=10)
        except subprocess.TimeoutExpired:
            p.kill()


def write(name, text):
    path = os.path.join(work, name)
    with open(path, "w") as f:
        f.write(text)
    return path


def run_trial(mode, path, threads, k=0, name=None):
    env = dict(os.environ, OMP_NUM_THREADS=str(threads))
    procs = clients(name, "Ar38", k) if k else []
    out = subprocess.run([trial, mode, path, str(count)], cwd=work, env=env,
                         capture_output=True, text=True).stdout
    finish(procs)
    print(out.strip())


def time_to_minimum(label, inp, threads, k=0, name=None, symbols="Ar13"):
    """Seconds until the table first shows -44.326801; the run is then ended."""
    env = dict(os.environ, OMP_NUM_THREADS=str(threads))
    procs = clients(name, symbols, k) if k else []
    start = time.time()
    p = subprocess.Popen([atomopt, "--seed", "13", inp], cwd=work, env=env,
                         stdout=subprocess.PIPE, text=True)
    found = None
    row = re.compile(r"\s*\d+\s+\S+\s+\S+\s+(-?\d+\.\d+)\s+\d+\s+\d+\s+\d+$")
    for line in p.stdout:
        m = row.match(line)
        if m and float(m.group(1)) < -44.3268:
            found = time.time() - start
            break
    if p.poll() is None:
        p.send_signal(signal.SIGTERM)
    p.wait()
    finish(procs)
    shutil.rmtree(os.path.join(work, "lj13-LM"), ignore_errors=True)
    for f in os.listdir(work):
        if f.startswith("lj13."):
            os.remove(os.path.join(work, f))
    print("%-28s %s" % (label, "%.1f s" % found if found else "not reached"))


lj38 = write("lj38.ff", "38\n" + "1.0 1.0\n" * 38)
shutil.copy(os.path.join(root, "examples", "external-lj", "ljcalc.sh"), work)
with open(os.path.join(root, "examples", "external-lj", "ljcalc.cmd")) as f:
    cmd = f.read().split("\n", 1)[1]
ext38 = write("lj38.cmd", "38\n" + cmd)
name = "melliflux-measure-%d" % os.getpid()
sock1 = write("one.ff", "address unix:%s\nclients 1\n" % name)
sock2 = write("two.ff", "address unix:%s\nclients 2\n" % name)

print("LJ38 relaxations (%d random starts each):" % count)
run_trial("builtin", lj38, 1)
run_trial("socket", sock1, 1, 1, name)
run_trial("socket", sock2, 2, 2, name)
run_trial("external", ext38, 1)
run_trial("external", ext38, 2)

print("LJ13 search (--seed 13) until the table shows -44.326801:")
with open(os.path.join(root, "examples", "lj13", "lj13.inp")) as f:
    lines = f.read().split("\n")
builtin = write("lj13.inp", "\n".join(lines))
write("lj13.ff", open(os.path.join(root, "examples", "lj13", "lj13.ff")).read())
socket_lines = list(lines)
socket_lines[2] = "Socket"
socket_lines[3] = "one.ff"
socket1 = write("lj13-socket1.inp", "\n".join(socket_lines))
socket_lines[3] = "two.ff"
socket2 = write("lj13-socket2.inp", "\n".join(socket_lines))
ext_lines = list(lines)
ext_lines[2] = "ExternalProgram"
ext_lines[3] = write("lj13.cmd", "13\n" + cmd)
external = write("lj13-external.inp", "\n".join(ext_lines))
time_to_minimum("built-in, 1 thread", builtin, 1)
time_to_minimum("one ASE client, 1 thread", socket1, 1, 1, name)
time_to_minimum("two ASE clients, 2 threads", socket2, 2, 2, name)
time_to_minimum("external program, 1 thread", external, 1)
time_to_minimum("external program, 2 threads", external, 2)
shutil.rmtree(work, ignore_errors=True)
