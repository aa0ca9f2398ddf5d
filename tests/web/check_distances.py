#!/usr/bin/env python3
"""The JSON file's distances, courses, warps, overlaps and scout list, checked
against counts of its own over the CIM-style listing of the same run.

Usage: check_distances.py COVESCAN32 COVEGEN EXAMPLES_DIR [SIZES]

Runs the program on the bundled examples and on generated universes (SIZES,
comma-separated; default 1000,5000,20000) with several entrances allowed, with
/cimoutfile and /jsonfile, then reads the listing into warp lists and does its
own breadth-first counts: from every target along out-warps and to it along
in-warps, with no limit on length. For every bubble and every target it
compares `there`, `back` and `byEntrance` with those counts, checks that each
course is a real one (every step a listed warp) as long as the count says and
ends at the nearest entrance, recomputes `warps` and `overlaps` from the
listing and the members, and the scout list's bubbles and distances; each
JSON file is also checked against the schema (tools/check-json.py). Prints
the counts compared; exit 1 on the first case with a difference, 0 when all
agree.
"""

import collections
import json
import os
import subprocess
import sys
import tempfile

failures = 0
CHECK_JSON = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "check-json.py")


def fail(case, message):
    global failures
    failures += 1
    if failures <= 30:
        print(f"{case}: {message}")


def read_listing(path, size):
    """Out-warps per sector from a CIM-style listing, in the listed order."""
    out = [[] for _ in range(size + 1)]
    with open(path) as f:
        for line in f:
            numbers = [int(n) for n in line.split()]
            if numbers:
                out[numbers[0]] = numbers[1:]
    return out


def walk(start, neighbours, size):
    """Fewest warps from start to every sector along neighbours."""
    distance = [None] * (size + 1)
    distance[start] = 0
    queue = collections.deque([start])
    while queue:
        s = queue.popleft()
        for t in neighbours[s]:
            if distance[t] is None:
                distance[t] = distance[s] + 1
                queue.append(t)
    return distance


def nearest(entrances, warps):
    """The entrance with the fewest warps, the earlier on a tie; None if none."""
    best = None
    for e in entrances:
        if warps[e] is not None and (best is None or warps[e] < best[0]):
            best = (warps[e], e)
    return None if best is None else {"warps": best[0], "entrance": best[1]}


class Counts:
    def __init__(self):
        self.runs = 0
        self.bubbles = 0
        self.several = 0
        self.ways = 0
        self.entrance_ways = 0
        self.courses = 0
        self.scout = 0
        self.sectors = 0


def check_course(case, out, sectors, first, last, warps):
    if warps is None:
        if sectors is not None:
            fail(case, f"a course where none is counted: {sectors}")
        return
    if sectors is None:
        fail(case, f"no course, but {warps} warps counted")
        return
    if len(sectors) != warps + 1 or sectors[0] != first or sectors[-1] != last:
        fail(case, f"course {sectors} is not {warps} warps from {first} to {last}")
        return
    for a, b in zip(sectors, sectors[1:]):
        if b not in out[a]:
            fail(case, f"course {sectors} steps {a} > {b}, which is no warp")
            return


def check_run(case, folder, counts):
    with open(os.path.join(folder, "bubbles.json")) as f:
        doc = json.load(f)
    size = doc["run"]["universeSize"]
    out = read_listing(os.path.join(folder, "cim.txt"), size)
    into = [[] for _ in range(size + 1)]
    for s in range(1, size + 1):
        for t in out[s]:
            into[t].append(s)
    settings = doc["run"]["settings"]
    targets = [("Terra", 1)]
    if settings["stardock"] is not None:
        targets.append(("Stardock", settings["stardock"]))
    targets += [("Class 0", c) for c in settings["class0"]]
    if settings["fromSector"] is not None:
        targets.append(("Sector", settings["fromSector"]))
    tables = {}
    for _, t in targets:
        if t <= size and t not in tables:
            tables[t] = (walk(t, out, size), walk(t, into, size))  # from t, to t
    none = [None] * (size + 1)
    starts = [("Stardock", settings["stardock"])] if settings["stardock"] is not None else [("Terra", 1)]
    if settings["fromSector"] is not None:
        starts.append(("Sector", settings["fromSector"]))

    counts.runs += 1
    counts.sectors += size
    holders = collections.defaultdict(list)
    for b in doc["bubbles"]:
        for m in b["members"]:
            holders[m].append(b["number"])
    for b in doc["bubbles"]:
        where = f"{case}, bubble {b['number']}"
        entrances = b["entrances"]
        counts.bubbles += 1
        counts.several += len(entrances) > 1
        got = [(d["target"], d["sector"]) for d in b["distances"]]
        if got != targets:
            fail(where, f"targets {got}, expected {targets}")
            continue
        for d in b["distances"]:
            there_table, back_table = none, none
            if d["sector"] in tables:
                back_table, there_table = tables[d["sector"]]
            label = f"{where}, {d['target']} {d['sector']}"
            if d["there"] != nearest(entrances, there_table):
                fail(label, f"there {d['there']}, counted {nearest(entrances, there_table)}")
            if d["back"] != nearest(entrances, back_table):
                fail(label, f"back {d['back']}, counted {nearest(entrances, back_table)}")
            counts.ways += 2
            expected = [{"entrance": e, "there": there_table[e], "back": back_table[e]} for e in entrances]
            if d["byEntrance"] != expected:
                fail(label, f"byEntrance {d['byEntrance']}, counted {expected}")
            counts.entrance_ways += 2 * len(entrances)
        got = [(c["from"], c["start"]) for c in b["course"]]
        if got != starts:
            fail(where, f"courses from {got}, expected {starts}")
            continue
        for c in b["course"]:
            label = f"{where}, course from {c['from']} {c['start']}"
            from_start, to_start = tables.get(c["start"], (none, none))
            out_way = nearest(entrances, from_start)
            home_way = nearest(entrances, to_start)
            check_course(label + " there", out, c["there"], c["start"],
                         out_way and out_way["entrance"], out_way and out_way["warps"])
            check_course(label + " back", out, c["back"], home_way and home_way["entrance"],
                         c["start"], home_way and home_way["warps"])
            counts.courses += 2
        members = set(b["members"])
        inside = set()
        for s in members:
            for t in out[s]:
                if t in members and t != s:
                    two = s in out[t]
                    if not two or s < t:
                        inside.add((s, t, two))
        got = {(w["from"], w["to"], w["twoWay"]) for w in b["warps"]["inside"]}
        if got != inside or len(got) != len(b["warps"]["inside"]):
            fail(where, f"inside warps {sorted(got)}, counted {sorted(inside)}")
        leaving = [(e, t, e in out[t]) for e in entrances for t in out[e] if t not in members]
        got = [(w["from"], w["to"], w["twoWay"]) for w in b["warps"]["out"]]
        if sorted(got) != sorted(leaving):
            fail(where, f"warps out {got}, counted {leaving}")
        shared = collections.Counter(n for m in members for n in holders[m] if n != b["number"])
        others = {x["number"]: set(x["members"]) for x in doc["bubbles"]}
        contains = sorted(n for n, k in shared.items() if k == len(others[n]))
        held = sorted(n for n, k in shared.items() if k == len(members))
        overlap = sorted(n for n in shared if n not in contains and n not in held)
        if b["overlaps"] != {"contains": contains, "inside": held, "overlaps": overlap}:
            fail(where, f"overlaps {b['overlaps']}, counted {contains} {held} {overlap}")

    # Where to scout: every doubtful member once, ranked, with its bubbles and
    # its distance from the Stardock (else Terra).
    scout_from = settings["stardock"] if settings["stardock"] is not None else 1
    from_start = walk(scout_from, out, size)
    doubtful = {}
    for b in doc["bubbles"]:
        for s in b["marks"]["unexplored"] + b["marks"]["plotOnly"]:
            doubtful[s] = s
    expected = sorted(doubtful, key=lambda s: (-len(holders[s]), from_start[s] is None, from_start[s] or 0, s))
    got = [x["sector"] for x in doc["scout"]]
    if got != expected:
        fail(case, f"scout order {got[:10]}..., counted {expected[:10]}...")
    for x in doc["scout"]:
        if x["bubbles"] != holders[x["sector"]] or x["warpsFromStardock"] != from_start[x["sector"]]:
            fail(case, f"scout {x}, counted {holders[x['sector']]} {from_start[x['sector']]}")
        counts.scout += 1


def doubtful_copy(covescan, examples, folder, options):
    """The examples with an inside member of each of the first bubbles known
    only from a plot: its sector capture line dropped and a course plotted
    from the entrance through it to a neighbour inside, the member bracketed
    (not explored)."""
    with tempfile.TemporaryDirectory() as first:
        arguments = [covescan, "/q", "/cimoutfile:cim.txt", "/jsonfile:bubbles.json"] + options
        arguments += [f"/sectfile:{examples}/sectors.txt", f"/portfile:{examples}/ports.txt"]
        subprocess.run(arguments, cwd=first, check=True, capture_output=True)
        with open(os.path.join(first, "bubbles.json")) as f:
            doc = json.load(f)
        out = read_listing(os.path.join(first, "cim.txt"), doc["run"]["universeSize"])
    dropped = set()
    plots = []
    for b in doc["bubbles"][:8]:
        members = set(b["members"])
        entrance = b["entrances"][0]
        parent = {entrance: None}
        queue = collections.deque([entrance])
        while queue:
            s = queue.popleft()
            for t in out[s]:
                if t in members and t not in parent:
                    parent[t] = s
                    queue.append(t)
        inside = [m for m in b["members"] if m not in b["entrances"] and m in parent and m not in dropped]
        for m in inside:
            onward = [t for t in out[m] if t in members and t != parent[m]]
            if onward:
                path = [m]
                while parent[path[-1]] is not None:
                    path.append(parent[path[-1]])
                path.reverse()
                steps = [str(s) for s in path[:-1]] + [f"({m})", str(onward[0])]
                plots.append(f"FM > {entrance}\n  TO > {onward[0]}\n" + " > ".join(steps) + "\n")
                dropped.add(m)
                break
    with open(os.path.join(examples, "sectors.txt")) as f, open(os.path.join(folder, "sectors.txt"), "w") as g:
        for line in f:
            fields = line.split()
            if not (fields and fields[0].isdigit() and int(fields[0]) in dropped):
                g.write(line)
    with open(os.path.join(folder, "plots.txt"), "w") as g:
        g.write("".join(plots))
    with open(os.path.join(examples, "ports.txt")) as f, open(os.path.join(folder, "ports.txt"), "w") as g:
        g.write(f.read())
    return len(dropped)


def run_case(covescan, case, data, options, counts):
    with tempfile.TemporaryDirectory() as folder:
        arguments = [covescan, "/q", "/cimoutfile:cim.txt", "/jsonfile:bubbles.json"] + options
        for name, option in (("sectors.txt", "/sectfile:"), ("ports.txt", "/portfile:"), ("plots.txt", "/plotfile:")):
            arguments.append(option + os.path.join(data, name))
        result = subprocess.run(arguments, cwd=folder, capture_output=True, text=True)
        if result.returncode != 0:
            fail(case, f"exit code {result.returncode}: {result.stderr.strip()}")
            return
        schema = subprocess.run([sys.executable, CHECK_JSON, os.path.join(folder, "bubbles.json")],
                                capture_output=True, text=True)
        if schema.returncode not in (0, 77):
            fail(case, "the JSON file does not fit its schema:\n" + schema.stdout)
        before = failures
        check_run(case, folder, counts)
        if failures == before:
            with open(os.path.join(folder, "bubbles.json")) as f:
                doc = json.load(f)
            several = sum(len(b["entrances"]) > 1 for b in doc["bubbles"])
            print(f"{case}: {len(doc['bubbles'])} bubbles, {several} with several entrances: agree")


def main():
    if len(sys.argv) not in (4, 5):
        print(__doc__, file=sys.stderr)
        return 2
    covescan, covegen, examples = sys.argv[1:4]
    sizes = [int(s) for s in (sys.argv[4] if len(sys.argv) == 5 else "1000,5000,20000").split(",")]
    counts = Counts()
    for maxent in (2, 3):
        run_case(covescan, f"examples /maxent:{maxent}", examples,
                 ["/unisize:700", f"/maxent:{maxent}", "/stardock:5", "/class0:17", "/from:300"], counts)
    with tempfile.TemporaryDirectory() as doubtful:
        options = ["/unisize:700", "/maxent:3", "/stardock:5"]
        made = doubtful_copy(covescan, examples, doubtful, options)
        run_case(covescan, f"examples with {made} members known only from plots", doubtful,
                 options + ["/min:2"], counts)
    with tempfile.TemporaryDirectory() as generated:
        for seed, size in enumerate(sizes, start=1):
            data = os.path.join(generated, str(size))
            os.mkdir(data)
            subprocess.run([covegen, "--seed", str(seed), "--size", str(size), "--explored", "0.8",
                            "--oneway", "0.1", "--out", data], check=True, capture_output=True)
            for maxent, extra in ((2, ["/stardock:" + str(size // 3)]), (3, ["/from:" + str(size // 2)])):
                run_case(covescan, f"{size} sectors /maxent:{maxent}", data,
                         [f"/unisize:{size}", f"/maxent:{maxent}", "/maxbub:5000"] + extra, counts)
    print(f"compared in {counts.runs} runs ({counts.sectors} sectors): {counts.bubbles} bubbles, "
          f"{counts.several} with several entrances; {counts.ways} nearest-entrance ways, "
          f"{counts.entrance_ways} ways of single entrances, {counts.courses} courses, "
          f"{counts.scout} sectors to scout")
    if counts.several == 0 or counts.scout == 0:
        fail("all runs", "no bubble with several entrances or no sector to scout was found")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
