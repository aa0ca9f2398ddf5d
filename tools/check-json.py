#!/usr/bin/env python3
"""Checks JSON files (/jsonfile) against the program's JSON Schema.

Usage: tools/check-json.py [--schema SCHEMA] FILE_OR_FOLDER...

A folder stands for every *.json file below it. The schema is
doc/covescope-bubbles.schema.json unless --schema names another. Each file must
also be written as the program writes it: on one line ended by a line feed,
without blanks between tokens, the keys of every object in alphabetical order.
Prints one line per file that does not fit, with each error's place in the
document, and ends with a count. Exit status: 0 when every file fits, 1 when one does not
(or is no JSON at all, or no file was found), 2 for a bad command line, 77
when Python's jsonschema is not installed (Debian: python3-jsonschema).
"""

import argparse
import json
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
DEFAULT_SCHEMA = ROOT / "doc" / "covescope-bubbles.schema.json"


def json_files(paths):
    for path in paths:
        path = pathlib.Path(path)
        if path.is_dir():
            yield from sorted(path.rglob("*.json"))
        else:
            yield path


def place(error):
    return "/" + "/".join(str(part) for part in error.absolute_path)


def deepest(error):
    """For "null or an object" and the like: the error that lies deepest in
    the document, which names the field at fault rather than the whole value."""
    while error.context:
        error = max(error.context, key=lambda e: len(e.absolute_path))
    return error


def short(text, limit=200):
    return text if len(text) <= limit else text[: limit - 3] + "..."


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--schema", default=str(DEFAULT_SCHEMA))
    parser.add_argument("paths", nargs="+")
    args = parser.parse_args()
    try:
        import jsonschema
    except ImportError:
        print("check-json: SKIP: Python's jsonschema is not installed", file=sys.stderr)
        return 77
    with open(args.schema, encoding="utf-8") as f:
        schema = json.load(f)
    validator_class = jsonschema.validators.validator_for(schema)
    validator_class.check_schema(schema)
    validator = validator_class(schema)
    checked = 0
    bad = 0
    for path in json_files(args.paths):
        checked += 1
        try:
            with open(path, encoding="utf-8") as f:
                text = f.read()
            document = json.loads(text)
        except (OSError, ValueError) as e:
            print(f"{path}: not a JSON file: {e}")
            bad += 1
            continue
        errors = sorted(validator.iter_errors(document), key=lambda e: list(e.absolute_path))
        canonical = json.dumps(document, sort_keys=True, separators=(",", ":"), ensure_ascii=False) + "\n"
        if text != canonical:
            at = next((i for i, (a, b) in enumerate(zip(text, canonical)) if a != b),
                      min(len(text), len(canonical)))
            print(f"{path}: not written as the program writes it (one line, no blanks, keys in "
                  f"alphabetical order), from character {at}: {short(text[at:at + 60])!r}")
        if errors or text != canonical:
            bad += 1
            for error in errors[:20]:
                error = deepest(error)
                print(f"{path}: {place(error)}: {short(error.message)}")
    if checked == 0:
        print("check-json: no JSON file found")
        return 1
    print(f"check-json: {checked - bad} of {checked} files fit {pathlib.Path(args.schema).name}")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
