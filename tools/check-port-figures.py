#!/usr/bin/env python3
"""Checks the port amounts and percentages covescan32 keeps against the port
capture they came from, reading both on its own: the capture line by line
(the sector number, then three fields ended by "%", each a sign, an amount and
a percentage), and what the program stored as it wrote it out (a TWX export
written with /twxoutfile: per record the three amounts, 4 bytes each at offset
24, and the three percentages, 1 byte each at offset 36, big-endian).

    check-port-figures.py PORTS.TXT --twx OUT.TWX [--count N] [--seed S] [--all]
    check-port-figures.py PORTS.TXT --json OUT.JSON [--count N] [--seed S] [--all]

It picks N ports of the capture at random (20 by default, from the seed S) or,
with --all, every one, and compares each with what was stored; only lines laid
out as the game lists them are picked. With --json (a file written with
/jsonfile) the ports are those the file shows (its bubbles' ports and the
port pairs' ports), each compared wherever it appears: "fuelOre", "organics"
and "equipment", each {"amount", "percent"}. It prints one line per port compared
and exits 1 on the first difference (the line and both values named), 2 when
the files cannot be read.
"""

import argparse
import json
import random
import re
import struct
import sys

# "  4   2697  72% - 1740 100%    395 100%": the number, one blank, then for each
# commodity a sign ("-" buys, blank sells), the amount and the percentage.
FIELD = r"([ -])\s*(\d+)\s+(\d+)%"
LINE = re.compile(r"^\s*(\d+) " + FIELD + r" " + FIELD + r" " + FIELD)

HEADER_SIZE = 256
RECORD_SIZE = 96


def capture_ports(path):
    """Sector -> (line number, line, [(sign, amount, percent)] * 3)."""
    ports = {}
    with open(path, "rb") as capture:
        for number, raw in enumerate(capture, start=1):
            line = raw.decode("latin-1").rstrip("\r\n")
            match = LINE.match(line)
            if not match:
                continue
            groups = match.groups()
            figures = [(groups[1 + 3 * c], int(groups[2 + 3 * c]), int(groups[3 + 3 * c]))
                       for c in range(3)]
            ports[int(groups[0])] = (number, line, figures)
    return ports


def twx_figures(path):
    """Sector -> ([amounts] * 3, [percentages] * 3), as the export stores them."""
    with open(path, "rb") as export:
        data = export.read()
    if data[:4] != b"TWEX" or len(data) < HEADER_SIZE:
        raise ValueError(path + " is not a TWX export")
    sectors = struct.unpack(">i", data[12:16])[0]
    if len(data) < HEADER_SIZE + RECORD_SIZE * sectors:
        raise ValueError(path + " ends before its last record")
    stored = {}
    for k in range(1, sectors + 1):
        record = data[HEADER_SIZE + RECORD_SIZE * (k - 1):HEADER_SIZE + RECORD_SIZE * k]
        stored[k] = (list(struct.unpack(">3i", record[24:36])),
                     list(struct.unpack(">3b", record[36:39])))
    return stored


def json_figures(path):
    """Sector -> [([amounts] * 3, [percentages] * 3), one per place it is shown]."""
    with open(path, "rb") as file:
        document = json.load(file)
    shown = {}

    def note(port):
        figures = [port[name] or {"amount": None, "percent": None}
                   for name in ("fuelOre", "organics", "equipment")]
        shown.setdefault(port["sector"], []).append(
            ([f["amount"] for f in figures], [f["percent"] for f in figures]))

    for bubble in document["bubbles"]:
        for port in bubble["ports"]:
            note(port)
    for pair in (document["lists"] or {}).get("portPairs", []):
        for port in pair["ports"]:
            note(port)
    return shown


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("ports")
    source = parser.add_mutually_exclusive_group(required=True)
    source.add_argument("--twx", help="a TWX export covescan32 wrote")
    source.add_argument("--json", help="a JSON file covescan32 wrote")
    parser.add_argument("--count", type=int, default=20)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--all", action="store_true")
    options = parser.parse_args()
    try:
        ports = capture_ports(options.ports)
        if options.json:
            shown = json_figures(options.json)
            stored = {sector: places for sector, places in shown.items()}
        else:
            stored = {sector: [figures] for sector, figures in twx_figures(options.twx).items()}
    except (OSError, ValueError, KeyError, TypeError) as problem:
        print("check-port-figures: " + str(problem), file=sys.stderr)
        return 2
    if not ports:
        print("check-port-figures: no port line in " + options.ports, file=sys.stderr)
        return 2
    sectors = sorted(ports)
    if options.json:
        # Only the ports the file shows can be compared: the run decides which.
        missing = [sector for sector in stored if sector not in ports]
        if missing:
            print("check-port-figures: the JSON file shows ports the capture does not list: %s"
                  % missing[:10], file=sys.stderr)
            return 1
        print("check-port-figures: the JSON file shows %d of the capture's %d ports"
              % (len(stored), len(ports)))
        sectors = sorted(sector for sector in ports if sector in stored)
    if not options.all:
        sectors = sorted(random.Random(options.seed).sample(sectors,
                                                            min(options.count, len(sectors))))
    for sector in sectors:
        number, line, figures = ports[sector]
        amounts = [amount for _, amount, _ in figures]
        percents = [percent for _, _, percent in figures]
        places = stored.get(sector)
        for got in places or [None]:
            if got is None or got != (amounts, percents):
                print("check-port-figures: %s:%d: %s" % (options.ports, number, line),
                      file=sys.stderr)
                print("  the line gives %s %s, the %s holds %s"
                      % (amounts, percents, "JSON file" if options.json else "export", got),
                      file=sys.stderr)
                return 1
        print("sector %d: %s %s" % (sector, amounts, percents))
    print("check-port-figures: %d ports agree" % len(sectors))
    return 0


if __name__ == "__main__":
    sys.exit(main())
