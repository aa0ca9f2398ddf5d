#!/usr/bin/env python3
"""What the three files (web page, JSON file, list file) cost with the facts of
a player's proxy, beside another build of covescan32.

    facts_outputs.py THIS_COVESCAN32 OTHER_COVESCAN32 COVEGEN [--runs N] [--work DIR]

covegen writes a 65,535-sector universe, 70 % explored (seed 1), with its
captures and a TWX export carrying every fact (--twx). Each program runs on the
export and on the sector and plot captures (no facts), with and without the
three files, the two programs taking turns; the best of N wall times of each is
printed, the files' cost (with - without) and the ratio of this build over the
other. The machine may be busy: only figures of one run side by side compare.
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time


def wall(program, arguments, work):
    start = time.perf_counter()
    result = subprocess.run([program] + arguments, cwd=work, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, check=False)
    if result.returncode != 0:
        raise RuntimeError("%s %s exited with %d" % (program, arguments, result.returncode))
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("this")
    parser.add_argument("other")
    parser.add_argument("covegen")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--work")
    options = parser.parse_args()
    programs = [os.path.abspath(options.this), os.path.abspath(options.other)]
    with tempfile.TemporaryDirectory(prefix="covescope-facts-") as scratch:
        work = options.work or scratch
        subprocess.run([options.covegen, "--seed", "1", "--size", "65535", "--explored", "0.7",
                        "--out", work, "--twx", "universe.twx"], stdout=subprocess.DEVNULL,
                       check=True)
        inputs = {"TWX export (every fact)": ["/twxfile:universe.twx"],
                  "sectors + plots (no facts)": ["/unisize:65535", "/sectfile:sectors.txt",
                                                 "/plotfile:plots.txt"]}
        files = ["/htmlfile:page.html", "/jsonfile:page.json", "/listfile:lists.txt"]
        print("65535 sectors, 70 %% explored, default options, best of %d runs" % options.runs)
        print("%-28s %-12s %8s %8s %7s" % ("Inputs", "Files", "This s", "Other s", "Ratio"))
        for name, arguments in inputs.items():
            best = {}
            for label, extra in (("none", []), ("all three", files)):
                times = {p: float("inf") for p in programs}
                for _ in range(options.runs):
                    for p in programs:
                        times[p] = min(times[p], wall(p, arguments + extra + ["/q"], work))
                best[label] = times
                print("%-28s %-12s %8.3f %8.3f  x%.2f" % (name, label, times[programs[0]],
                                                          times[programs[1]],
                                                          times[programs[0]] / times[programs[1]]))
            added = [best["all three"][p] - best["none"][p] for p in programs]
            print("%-28s %-12s %8.3f %8.3f  x%.2f" % (name, "added", added[0], added[1],
                                                      added[0] / added[1]))
            sizes = []
            for p in programs:
                subprocess.run([p] + arguments + files + ["/q"], cwd=work,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
                sizes.append(sum(os.path.getsize(os.path.join(work, f))
                                 for f in ("page.html", "page.json", "lists.txt")) / 1e6)
            print("%-28s %-12s %8.1f %8.1f  MB" % (name, "sizes", sizes[0], sizes[1]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
