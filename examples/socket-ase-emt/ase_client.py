#!/usr/bin/python3
"""An i-PI client for atomopt's Socket force field: one ASE calculator behind
ASE's SocketClient. It waits for atomopt's socket to appear, computes energies
and forces until atomopt sends EXIT, and exits 0 then.

  ase_client.py --unix NAME --symbols Cu13 --calculator emt
  ase_client.py --port 31415 [--host HOST] --symbols Ar13 --calculator lj
"""
import argparse
import sys
import time

from ase import Atoms
from ase.calculators.socketio import SocketClient


def calculator(name):
    if name == "emt":
        from ase.calculators.emt import EMT
        return EMT()
    if name == "lj":
        # Reduced units (sigma = epsilon = 1) and a cut-off far beyond any
        # cluster of a test: the plain pair sum.
        from ase.calculators.lj import LennardJones
        return LennardJones(sigma=1.0, epsilon=1.0, rc=1000.0, smooth=False)
    sys.exit("unknown calculator " + name)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--unix", help="the name of atomopt's Unix socket (address unix:NAME)")
    p.add_argument("--host", default="localhost")
    p.add_argument("--port", type=int)
    p.add_argument("--symbols", required=True, help="the cluster's formula, e.g. Cu13")
    p.add_argument("--calculator", default="emt", choices=["emt", "lj"])
    p.add_argument("--wait", type=float, default=60.0,
                   help="seconds to keep trying to connect")
    a = p.parse_args()
    atoms = Atoms(a.symbols, pbc=False)
    atoms.calc = calculator(a.calculator)
    deadline = time.time() + a.wait
    while True:
        try:
            client = SocketClient(host=a.host, port=a.port, unixsocket=a.unix)
            break
        except OSError:
            if time.time() > deadline:
                sys.exit("no atomopt socket to connect to")
            time.sleep(0.05)
    try:
        client.run(atoms)
    except (OSError, EOFError):
        # atomopt went away without a word (it was killed): nothing to do.
        pass


if __name__ == "__main__":
    main()
