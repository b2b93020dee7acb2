#!/usr/bin/env python3
"""Mutation fuzzing of rigidopt's readers through the real binary.

    scripts/fuzz_rigidopt.py RIGIDOPT [CASES] [SEED]

Each case mutates one of the input file, the cluster file (random start or a
saved pose block) or a molecule file, runs a one-generation search and
requires: exit status 0 or 1, nothing on standard error, a termination block,
no run longer than 30 s, and no non-finite number in a successful run's
report. Failing cases are printed; the last line counts them.
"""
import os, random, re, subprocess, shutil, sys, tempfile
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BIN = os.path.abspath(sys.argv[1])
N = int(sys.argv[2]) if len(sys.argv) > 2 else 500
random.seed(int(sys.argv[3]) if len(sys.argv) > 3 else 1)
tip4p = open(os.path.join(ROOT, 'examples/tip4p-water/tip4p.xyz')).read()
na = open(os.path.join(ROOT, 'examples/nacl-water/na.xyz')).read()
cluster = "2\ntip4p.xyz 3\nna.xyz 1\n* 6.0\n"
saved = "2\ntip4p.xyz                                   3\nna.xyz   1\nEnergy:    -12.0\n0.1 0.2 0.3 0 0 0\n1 2 3 3 0 0\n-4 5 6 0 3 0\n0 0 0 1.5 1.5 1.5\n"
inp = "c.cluster\n4\n2\n2\n6.0\nres\n3\n"
tokens = ["", " ", "\t", "\r", "\n", "#", "*", "-", "+", "e", "E", ".", "0", "1", "-1", "2147483647", "-2147483648",
          "99999999999", "1e400", "-1e400", "nan", "inf", "1e-400", "0.0", "q", "Q", "\x00", "\xff", "%s", "%n", "tip4p.xyz", "/"]
def mutate(text):
    s = list(text)
    for _ in range(random.randint(1, 4)):
        op = random.random()
        pos = random.randint(0, len(s))
        if op < 0.3 and s:
            del s[random.randrange(len(s))]
        elif op < 0.7:
            s[pos:pos] = list(random.choice(tokens))
        elif op < 0.85 and s:
            # replace a whole line
            lines = "".join(s).split("\n"); i = random.randrange(len(lines)); lines[i] = random.choice(tokens)
            s = list("\n".join(lines))
        else:
            s = s[:pos]  # truncate
    return "".join(s)
bad = 0
for k in range(N):
    d = tempfile.mkdtemp(prefix="rf")
    files = {"tip4p.xyz": tip4p, "na.xyz": na, "c.cluster": random.choice([cluster, saved]), "in.txt": inp}
    target = random.choice(list(files))
    files[target] = mutate(files[target])
    for n, t in files.items():
        with open(os.path.join(d, n), "w", encoding="latin-1") as f: f.write(t)
    try:
        r = subprocess.run([BIN, "in.txt"], cwd=d, capture_output=True, timeout=30, env={"OMP_NUM_THREADS": "1", "PATH": "/usr/bin:/bin"})
        ok = r.returncode in (0, 1) and r.stderr == b"" and (b"Normal termination" in r.stdout or b"Error occurs" in r.stdout)
        if r.returncode == 0:
            out = r.stdout.decode("latin-1")
            if re.search(r"\s-?(nan|inf)\b", out.split("Optimization Starts!")[-1]):
                ok = False
    except subprocess.TimeoutExpired:
        ok = False; r = None
    if not ok:
        bad += 1
        print("FAIL", target, repr(files[target][:200]), r.returncode if r else "timeout", (r.stderr[:200] if r else b""), (r.stdout[-300:] if r else b""))
    shutil.rmtree(d, ignore_errors=True)
print("cases", N, "bad", bad)
