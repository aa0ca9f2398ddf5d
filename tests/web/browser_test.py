#!/usr/bin/env python3
"""Opens the web pages covescan32 writes in headless Chromium, driven by Selenium.

    browser_test.py COVESCAN32 EXAMPLES_DIR PLANTED_DIR SCREENSHOT_DIR

Pages are made from the bundled examples and from a small universe with a
planted bubble of each kind (two entrances, a trading pair and a one-way exit,
an unexplored member known only from a plot; with /bogus, a back door). On
each page:
  - the summary has one row per bubble the run found;
  - each map has one node per member (entrances included), the entrances
    marked, and one arrow per one-way warp the report shows for the bubble;
  - clicking the Size heading sorts the rows by size, both ways;
  - typing a sector in the filter leaves only the bubbles that hold it;
  - the browser console holds no error.
Screenshots of the example page go to SCREENSHOT_DIR.

Chromium is found on PATH (or COVESCOPE_CHROMIUM), chromedriver on PATH
(or COVESCOPE_CHROMEDRIVER). When either, or Selenium, is missing the test is
skipped (exit code 77), unless CI is set: then it fails.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
SEPARATOR = "-" * 80


def unavailable(why):
    if os.environ.get("CI"):
        print("FAIL: " + why + " (CI is set)")
        sys.exit(1)
    print("SKIP: " + why)
    sys.exit(SKIP)


def find_program(variable, names):
    given = os.environ.get(variable)
    if given:
        return given if os.access(given, os.X_OK) else None
    for name in names:
        found = shutil.which(name)
        if found:
            return found
    return None


class Failures:
    def __init__(self):
        self.count = 0

    def check(self, condition, message):
        if not condition:
            self.count += 1
            print("FAIL: " + message)
        return condition


def parse_report(text):
    """Each entry of a report: entrances, members (in order, each once) and
    the one-way warps its map must draw as arrows."""
    entries = []
    for block in text.split(SEPARATOR):
        lines = block.split("\n")
        title = next((i for i, l in enumerate(lines) if "bubble with" in l), None)
        if title is None:
            continue
        m = re.search(r"entrance at (\d+)\.", lines[title])
        if m:
            entrances = [int(m.group(1))]
        else:
            entrances = []
            for line in lines[title + 1:]:
                if not line.strip():
                    break
                entrances += [int(t) for t in line.split()]
        sector_lines = [l for l in lines if l.startswith("Sector ")]
        members = []
        for line in sector_lines:
            s = int(line.split()[1])
            if s not in members:
                members.append(s)
        arrows = 0
        for line in sector_lines:
            s = int(line.split()[1])
            warps = line.split("  -  ", 1)[1]
            # (t): a one-way warp out, drawn inside or as an exit stub.
            arrows += len(re.findall(r"\(\s*\d+\)", warps))
            # <r> from outside into a member that is not an entrance: a back
            # door; from a member it is the (t) of that member's line.
            if s not in entrances:
                arrows += sum(1 for r in re.findall(r"<\s*(\d+)>", warps) if int(r) not in members)
        entries.append({"entrances": entrances, "members": members, "arrows": arrows,
                        "size": int(lines[title].split("-sector")[0])})
    return entries


def make_page(program, work, name, arguments):
    page = os.path.join(work, name + ".html")
    report = os.path.join(work, name + ".lst")
    lists = os.path.join(work, name + "-lists.txt")
    result = subprocess.run([program] + arguments + ["/outfile:" + report, "/htmlfile:" + page,
                                                     "/listfile:" + lists, "/q"],
                            cwd=work, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
    out = result.stdout.decode("latin-1")
    if result.returncode != 0:
        raise RuntimeError("%s exited with %d:\n%s" % (name, result.returncode, out))
    found = int(re.search(r"Number of bubbles found: (\d+)", out).group(1))
    with open(report, encoding="latin-1") as f:
        entries = parse_report(f.read())
    with open(lists, encoding="latin-1") as f:
        counts = dict((m.group(1), int(m.group(2)))
                      for m in re.finditer(r"^(Dead ends|Tunnels|One-way warps|Port pairs): (\d+)$",
                                           f.read(), re.M))
    return page, found, entries, counts


def visible_numbers(driver, selector):
    return [int(e.get_attribute("id").split("-")[-1])
            for e in driver.find_elements("css selector", selector) if e.is_displayed()]


def type_filter(driver, text):
    box = driver.find_element("id", "sector-filter")
    driver.execute_script("arguments[0].value = '';", box)
    box.send_keys(text if text else " ")
    if not text:
        driver.execute_script(
            "arguments[0].value = ''; arguments[0].dispatchEvent(new Event('input'));", box)


LIST_TABLES = {"Dead ends": "dead-ends", "Tunnels": "tunnels", "One-way warps": "one-way-warps",
               "Port pairs": "port-pairs"}


def check_lists(driver, fail, label, counts):
    """The four lists as tables: the list file's counts, sortable, filtered."""
    for title, table_id in LIST_TABLES.items():
        rows = driver.find_elements("css selector", "#%s tbody tr" % table_id)
        fail.check(len(rows) == counts.get(title, -1), "%s: %s table has %d rows, list file %s"
                   % (label, title, len(rows), counts.get(title)))
    driver.find_element("css selector", "#dead-ends summary").click()
    rows = driver.find_elements("css selector", "#dead-ends tbody tr")
    if not rows:
        return
    # Sorting by length orders the rows numerically.
    heading = next(th for th in driver.find_elements("css selector", "#dead-ends thead th")
                   if th.text.strip().startswith("Length"))
    heading.click()
    lengths = [int(r.find_elements("css selector", "td")[2].text)
               for r in driver.find_elements("css selector", "#dead-ends tbody tr")]
    fail.check(lengths == sorted(lengths), "%s: dead ends by length %s" % (label, lengths))
    # The sector filter applies: a dead end's own number leaves only the rows holding it.
    sector = int(rows[0].find_elements("css selector", "td")[0].text)
    type_filter(driver, str(sector))
    shown = [r for r in driver.find_elements("css selector", "#dead-ends tbody tr") if r.is_displayed()]
    fail.check(shown and all(str(sector) in r.get_attribute("data-sectors").split() for r in shown),
               "%s: filter %d shows dead-end rows %s"
               % (label, sector, [r.get_attribute("data-sectors") for r in shown]))
    type_filter(driver, "")


def check_page(driver, fail, label, page, found, entries, counts):
    driver.get("file://" + page)
    rows = driver.find_elements("css selector", "#summary-table tbody tr")
    fail.check(len(rows) == found, "%s: %d summary rows for %d bubbles" % (label, len(rows), found))
    fail.check(len(entries) == found, "%s: %d report entries for %d bubbles" % (label, len(entries), found))
    articles = driver.find_elements("css selector", "article.bubble")
    fail.check(len(articles) == found, "%s: %d bubble sections" % (label, len(articles)))

    for number, (article, entry) in enumerate(zip(articles, entries), start=1):
        svg = article.find_elements("css selector", "figure.map svg")
        if not fail.check(len(svg) == 1, "%s bubble %d: no map" % (label, number)):
            continue
        nodes = svg[0].find_elements("css selector", "g.node.sector")
        names = sorted(int(n.find_element("css selector", "title").get_attribute("textContent"))
                       for n in nodes)
        fail.check(names == sorted(entry["members"]),
                   "%s bubble %d: map nodes %s, report members %s"
                   % (label, number, names, sorted(entry["members"])))
        marked = sorted(int(n.find_element("css selector", "title").get_attribute("textContent"))
                        for n in svg[0].find_elements("css selector", "g.node.entrance"))
        fail.check(marked == sorted(entry["entrances"]),
                   "%s bubble %d: entrances marked %s, report %s"
                   % (label, number, marked, entry["entrances"]))
        arrows = len(svg[0].find_elements("css selector", "g.edge.oneway"))
        fail.check(arrows == entry["arrows"], "%s bubble %d: %d arrows, report shows %d one-way warps"
                   % (label, number, arrows, entry["arrows"]))

    # Sorting by size, ascending then descending; ties keep the report order.
    heading = next(th for th in driver.find_elements("css selector", "#summary-table thead th")
                   if th.text.strip().startswith("Size"))
    sizes = {i + 1: e["size"] for i, e in enumerate(entries)}
    heading.click()
    order = visible_numbers(driver, "#summary-table tbody tr")
    expected = sorted(sizes, key=lambda n: (sizes[n], n))
    fail.check(order == expected, "%s: ascending size order %s, expected %s" % (label, order, expected))
    heading.click()
    order = visible_numbers(driver, "#summary-table tbody tr")
    expected = sorted(sizes, key=lambda n: (-sizes[n], n))
    fail.check(order == expected, "%s: descending size order %s, expected %s" % (label, order, expected))

    # The filter: a sector of one bubble only, then one of none, then nothing.
    holders = {}
    for number, entry in enumerate(entries, start=1):
        for s in entry["members"]:
            holders.setdefault(s, []).append(number)
    single = next((s for s, owners in sorted(holders.items()) if len(owners) == 1), None)
    if single is not None:
        type_filter(driver, str(single))
        fail.check(visible_numbers(driver, "#summary-table tbody tr") == holders[single],
                   "%s: filter %d shows rows %s" % (label, single,
                                                    visible_numbers(driver, "#summary-table tbody tr")))
        fail.check(visible_numbers(driver, "article.bubble") == holders[single],
                   "%s: filter %d shows bubbles %s" % (label, single,
                                                       visible_numbers(driver, "article.bubble")))
    outside = next(s for s in range(1, 65536) if s not in holders)
    type_filter(driver, str(outside))
    fail.check(visible_numbers(driver, "#summary-table tbody tr") == [],
               "%s: filter %d (in no bubble) leaves rows" % (label, outside))
    type_filter(driver, "")
    fail.check(len(visible_numbers(driver, "#summary-table tbody tr")) == found,
               "%s: an empty filter hides rows" % label)

    check_lists(driver, fail, label, counts)

    errors = [e for e in driver.get_log("browser") if e.get("level") == "SEVERE"]
    fail.check(not errors, "%s: browser console errors: %s" % (label, errors))


def screenshots(driver, page, folder):
    os.makedirs(folder, exist_ok=True)
    driver.get("file://" + page)
    height = driver.execute_script("return document.documentElement.scrollHeight")
    driver.set_window_size(1280, min(max(height, 800), 12000))
    driver.save_screenshot(os.path.join(folder, "examples-page.png"))
    articles = driver.find_elements("css selector", "article.bubble")
    if articles:
        articles[0].screenshot(os.path.join(folder, "examples-bubble-1.png"))
    maps = driver.find_elements("css selector", "figure.map")
    if maps:
        maps[-1].screenshot(os.path.join(folder, "examples-map-last.png"))
    driver.set_window_size(390, 844)
    driver.get("file://" + page)
    driver.save_screenshot(os.path.join(folder, "examples-phone.png"))
    if articles:
        driver.execute_script("document.querySelector('article.bubble').scrollIntoView();")
        driver.save_screenshot(os.path.join(folder, "examples-phone-bubble.png"))
    driver.set_window_size(1280, 900)


def main():
    if len(sys.argv) != 5:
        print(__doc__)
        return 2
    program, examples, planted, shots = [os.path.abspath(a) for a in sys.argv[1:]]
    chromium = find_program("COVESCOPE_CHROMIUM", ["chromium", "chromium-browser"])
    chromedriver = find_program("COVESCOPE_CHROMEDRIVER", ["chromedriver"])
    if not chromium or not chromedriver:
        unavailable("chromium or chromedriver not found")
    try:
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
    except ImportError:
        unavailable("python3-selenium not installed")

    fail = Failures()
    with tempfile.TemporaryDirectory(prefix="covescope-browser-") as work:
        ex = lambda name: os.path.join(examples, name)
        pl = lambda name: os.path.join(planted, name)
        pages = [
            ("examples", make_page(program, work, "examples", [
                "/unisize:700", "/sectfile:" + ex("sectors.txt"), "/portfile:" + ex("ports.txt"),
                "/plotfile:" + ex("plots.txt"), "/ports", "/fromterra"])),
            ("examples /maxent:2", make_page(program, work, "examples-maxent", [
                "/unisize:700", "/sectfile:" + ex("sectors.txt"), "/portfile:" + ex("ports.txt"),
                "/plotfile:" + ex("plots.txt"), "/ports", "/maxent:2"])),
            ("planted", make_page(program, work, "planted", [
                "/unisize:100", "/sectfile:" + pl("sectors.txt"), "/portfile:" + pl("ports.txt"),
                "/plotfile:" + pl("plots.txt"), "/ports", "/fromterra", "/maxent:2"])),
            ("planted /bogus", make_page(program, work, "planted-bogus", [
                "/unisize:100", "/sectfile:" + pl("sectors.txt"), "/portfile:" + pl("ports.txt"),
                "/plotfile:" + pl("plots.txt"), "/ports", "/bogus"])),
        ]
        # A capture whose name is markup: it must show as text, never run.
        hostile = os.path.join(work, "<img src=x onerror=\"document.title='ran'\">.txt")
        shutil.copyfile(pl("sectors.txt"), hostile)
        hostile_page = make_page(program, work, "hostile", ["/unisize:100", "/sectfile:" + hostile])

        options = webdriver.ChromeOptions()
        options.binary_location = chromium
        for flag in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--user-data-dir=" + os.path.join(work, "profile"),
                     "--window-size=1280,900"]:
            options.add_argument(flag)
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        driver = webdriver.Chrome(service=Service(executable_path=chromedriver), options=options)
        try:
            kinds = {"planted": set(), "planted /bogus": set()}
            for label, (page, found, entries, counts) in pages:
                check_page(driver, fail, label, page, found, entries, counts)
                if label in kinds:
                    driver.get("file://" + page)
                    for mark in driver.find_elements("css selector", "#summary-table .mark"):
                        kinds[label].add(mark.text)
                    kinds[label].update(
                        "two entrances" for e in entries if len(e["entrances"]) == 2)
                    if driver.find_elements("css selector", "article.bubble svg g.node.port-c1"):
                        kinds[label].add("ports")
                    pairs = driver.find_elements(
                        "xpath", "//article[contains(@class,'bubble')]//dt[text()='Trading pairs']")
                    if pairs:
                        kinds[label].add("pair")
            # The planted universe shows each kind of bubble the page must handle.
            fail.check({"two entrances", "plot-only", "unexplored", "pair"} <= kinds["planted"],
                       "planted: kinds shown %s" % sorted(kinds["planted"]))
            fail.check("back door" in kinds["planted /bogus"],
                       "planted /bogus: kinds shown %s" % sorted(kinds["planted /bogus"]))

            driver.get("file://" + hostile_page[0])
            fail.check(driver.title != "ran", "hostile: a file name ran as script")
            fail.check(not driver.find_elements("css selector", "header img"),
                       "hostile: a file name became an element")
            fail.check("onerror" in driver.find_element("css selector", "header.run").text,
                       "hostile: the file name is not shown as text")
            errors = [e for e in driver.get_log("browser") if e.get("level") == "SEVERE"]
            fail.check(not errors, "hostile: browser console errors: %s" % errors)

            screenshots(driver, pages[0][1][0], shots)
        finally:
            driver.quit()

    if fail.count:
        print("%d check(s) failed" % fail.count)
        return 1
    print("browser checks passed on %d pages" % (len(pages) + 1))
    return 0


if __name__ == "__main__":
    sys.exit(main())
