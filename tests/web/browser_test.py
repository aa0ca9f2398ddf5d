#!/usr/bin/env python3
"""Opens the web pages covescan32 writes in headless Chromium, driven by Selenium.

    browser_test.py COVESCAN32 COVEGEN EXAMPLES_DIR PLANTED_DIR SCREENSHOT_DIR
    browser_test.py --time PAGE

Pages are made from the bundled examples, from a small universe with a
planted bubble of each kind (two entrances, a trading pair and a one-way exit,
an unexplored member known only from a plot; with /bogus, a back door), and
from a universe covegen writes. On each page:
  - the summary has one row per bubble the run found;
  - a map is put into the page when its bubble is scrolled to, not before;
    each has one node per member (entrances included), the entrances marked,
    and one arrow per one-way warp the report shows for the bubble;
  - every heading of the summary sorts it, both ways, numbers as numbers and
    unknown figures last;
  - each filter leaves the bubbles the JSON file says it should, and the
    sector box those that hold the sector;
  - the address keeps the sort and the filters: the page opened again at it
    shows the same rows in the same order;
  - a map opens full-window, zooms, and closes with Escape and with Close,
    the first bubble's and the last one's, never scrolled to;
  - at 390 pixels wide nothing scrolls sideways;
  - on a page of a TWX export with every fact (covegen --twx): each bubble's
    sector table has one row per member the JSON file gives facts of, with
    its fighters; "no fighters", "no mines" and the pairs' percentage leave
    the bubbles the JSON file says; the port pairs' kind and percentage
    filters leave the pairs it says; the address keeps them all;
  - the browser console holds no error.
On a page of more than a hundred bubbles the summary stands in parts (a
table each after the first): its rows sort, filter and keep their view in the
address as one table's; a part is laid out only near the screen, its columns
line up with the headings', and a jump to its row shows the row.
Screenshots (desktop, phone, the full-window map of the generated universe's
largest bubble) go to SCREENSHOT_DIR.

With --time, it prints how long PAGE takes to open and to sort its summary.

Chromium is found on PATH (or COVESCOPE_CHROMIUM), chromedriver on PATH
(or COVESCOPE_CHROMEDRIVER). When either, or Selenium, is missing the test is
skipped (exit code 77), unless CI is set: then it fails.
"""

import os
import re
import shutil
import json
import subprocess
import sys
import tempfile
import time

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
            # <r> from outside: a back door into a member that is not an
            # entrance, or where an entrance is reached from; from a member
            # it is the (t) of that member's line.
            arrows += sum(1 for r in re.findall(r"<\s*(\d+)>", warps) if int(r) not in members)
        entries.append({"entrances": entrances, "members": members, "arrows": arrows,
                        "size": int(lines[title].split("-sector")[0])})
    return entries


def make_page(program, work, name, arguments):
    page = os.path.join(work, name + ".html")
    report = os.path.join(work, name + ".lst")
    lists = os.path.join(work, name + "-lists.txt")
    facts = os.path.join(work, name + ".json")
    result = subprocess.run([program] + arguments + ["/outfile:" + report, "/htmlfile:" + page,
                                                     "/listfile:" + lists, "/jsonfile:" + facts,
                                                     "/q"],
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
    with open(facts, encoding="utf-8") as f:
        bubbles = json.load(f)["bubbles"]
    return page, found, entries, counts, bubbles


def wait_for(condition, seconds=10.0):
    """Polls condition until it holds or the time is up; its last value."""
    end = time.time() + seconds
    while True:
        value = condition()
        if value or time.time() > end:
            return value
        time.sleep(0.05)


def scroll_to_map(driver, element):
    """Scrolls element (a bubble or its figure) into view and waits for its
    map to be put into the page; the map's svg element, or None."""
    driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", element)
    found = wait_for(lambda: element.find_elements("css selector", "figure.map svg"))
    return found[0] if found else None


def visible_numbers(driver, selector):
    """The numbers in the ids of the elements shown (rendered at all), in page
    order; asked in one call, since a page has hundreds."""
    return driver.execute_script(
        "return Array.prototype.filter.call(document.querySelectorAll(arguments[0]),"
        " function (e) { return e.getClientRects().length > 0; })"
        ".map(function (e) { return Number(e.id.split('-').pop()); });", selector)


def type_filter(driver, text):
    box = driver.find_element("id", "sector-filter")
    driver.execute_script("arguments[0].value = '';", box)
    box.send_keys(text if text else " ")
    if not text:
        driver.execute_script(
            "arguments[0].value = ''; arguments[0].dispatchEvent(new Event('input'));", box)


LIST_TABLES = {"Dead ends": "dead-ends", "Tunnels": "tunnels", "One-way warps": "one-way-warps",
               "Port pairs": "port-pairs"}


def check_lists(driver, fail, label, page, counts):
    """The four lists as tables: the list file's counts, sortable, filtered.
    Their rows are made when a list is opened (or a filter needs them): none
    before."""
    driver.get("file://" + page)
    for title, table_id in LIST_TABLES.items():
        if counts.get(title):
            fail.check(not driver.find_elements("css selector", "#%s tbody tr" % table_id),
                       "%s: %s rows made before the list is opened" % (label, title))
        opener = driver.find_element("css selector", "#%s summary" % table_id)
        # Clear of the sticky filter bar, so that the click reaches the list.
        driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", opener)
        opener.click()
        # The rows are made on the list's toggle event, a task that comes
        # after the click: waited for until the rows are there, or time is up.
        wait_for(lambda: len(driver.find_elements(
            "css selector", "#%s tbody tr" % table_id)) == counts.get(title, -1))
        rows = driver.find_elements("css selector", "#%s tbody tr" % table_id)
        fail.check(len(rows) == counts.get(title, -1), "%s: %s table has %d rows, list file %s"
                   % (label, title, len(rows), counts.get(title)))
    rows = driver.find_elements("css selector", "#dead-ends tbody tr")
    if not rows:
        return
    # Sorting by length orders the rows numerically.
    heading = next(th for th in driver.find_elements("css selector", "#dead-ends thead th")
                   if th.text.strip().startswith("Length"))
    driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", heading)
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


def home_warps(bubble):
    """What the near filter reads: the larger way to and from the Stardock, else
    Terra; None when either is unknown or neither was measured."""
    ways = {d["target"]: d for d in bubble["distances"]}
    d = ways.get("Stardock") or ways.get("Terra")
    if not d or not d.get("there") or not d.get("back"):
        return None
    return max(d["there"]["warps"], d["back"]["warps"])


def mark_count(bubble):
    m, o = bubble["marks"], bubble["overlaps"]
    return sum([bool(m["plotOnly"]), bool(m["unexplored"]), m["backDoor"], m["holdsTerra"],
                m["holdsStardock"], m["overHalf"], bool(o["contains"] or o["inside"]),
                bool(o["overlaps"]), m["fighters"], m["mines"]])


def column_keys(bubbles, column):
    """The figure of each bubble a summary column sorts by, from the JSON file;
    None for a figure not known."""
    fixed = {
        "number": lambda b: b["number"],
        "entrances": lambda b: len(b["entrances"]) * 100000 + b["entrances"][0],
        "size": lambda b: b["size"],
        "depth": lambda b: b["depth"],
        "ports": lambda b: len(b["ports"]),
        "pairs": lambda b: len(b["pairs"]),
        "marks": mark_count,
    }
    if column in fixed:
        return {b["number"]: fixed[column](b) for b in bubbles}
    targets = {"terra": "Terra", "stardock": "Stardock", "from": "Sector"}
    keys = {}
    for b in bubbles:
        found = [d for d in b["distances"] if d["target"] == targets.get(column, "Class 0")]
        if column.startswith("class0-"):
            found = found[int(column.split("-")[1]) - 1:]
        keys[b["number"]] = found[0]["there"]["warps"] if found and found[0].get("there") else None
    return keys


def summary_order(driver):
    return visible_numbers(driver, "#summary tbody tr")


def check_sorting(driver, fail, label, page, bubbles):
    """Every heading sorts by its figures, up then down; unknown figures last
    either way; ties keep the order the rows were in."""
    driver.get("file://" + page)
    columns = [th.get_attribute("data-key")
               for th in driver.find_elements("css selector", "#summary-table thead th")]
    current = summary_order(driver)
    for column in columns:
        keys = column_keys(bubbles, column)
        heading = driver.find_element("css selector",
                                      '#summary-table thead th[data-key="%s"]' % column)
        for ascending in (True, False):
            heading.click()
            sign = 1 if ascending else -1
            expected = (sorted([n for n in current if keys[n] is not None],
                               key=lambda n: sign * keys[n]) +
                        [n for n in current if keys[n] is None])
            order = summary_order(driver)
            fail.check(order == expected, "%s: sorting by %s %s gives %s, expected %s"
                       % (label, column, "up" if ascending else "down", order, expected))
            current = order


FILTERS = {
    "unexplored": lambda b: not b["marks"]["unexplored"],
    "plotonly": lambda b: not b["marks"]["plotOnly"],
    "backdoor": lambda b: not b["marks"]["backDoor"],
    "ports": lambda b: bool(b["ports"]),
    "pairs": lambda b: bool(b["pairs"]),
}


def set_near(driver, value):
    box = driver.find_element("id", "near-filter")
    driver.execute_script("arguments[0].value = arguments[1];"
                          "arguments[0].dispatchEvent(new Event('input'));", box, value)


def check_filters(driver, fail, label, page, bubbles):
    """Each filter alone leaves the bubbles it should, rows and articles alike."""
    everyone = sorted(b["number"] for b in bubbles)
    for name, keep in FILTERS.items():
        driver.get("file://" + page)
        driver.find_element("css selector", "details.filters > summary").click()
        box = driver.find_element("id", "filter-" + name)
        box.click()
        expected = [b["number"] for b in bubbles if keep(b)]
        fail.check(summary_order(driver) == expected, "%s: filter %s shows rows %s, expected %s"
                   % (label, name, summary_order(driver), expected))
        fail.check(visible_numbers(driver, "article.bubble") == expected,
                   "%s: filter %s shows bubbles %s" % (label, name,
                                                      visible_numbers(driver, "article.bubble")))
        box.click()
        fail.check(summary_order(driver) == everyone, "%s: filter %s off hides rows" % (label, name))
    homes = sorted(h for h in (home_warps(b) for b in bubbles) if h is not None)
    if not homes or not driver.find_elements("id", "near-filter"):
        return
    limit = homes[len(homes) // 2]
    driver.get("file://" + page)
    set_near(driver, str(limit))
    expected = [b["number"] for b in bubbles
                if home_warps(b) is not None and home_warps(b) <= limit]
    fail.check(summary_order(driver) == expected, "%s: at most %d warps shows %s, expected %s"
               % (label, limit, summary_order(driver), expected))


def check_address(driver, fail, label, page, bubbles):
    """The sort and the filters go into the address; opened again, it shows the
    same view."""
    driver.get("file://" + page)
    driver.find_element("css selector", '#summary-table thead th[data-key="size"]').click()
    driver.find_element("css selector", '#summary-table thead th[data-key="size"]').click()
    driver.find_element("css selector", "details.filters > summary").click()
    driver.find_element("id", "filter-unexplored").click()
    if driver.find_elements("id", "near-filter"):
        set_near(driver, "40")
    order = summary_order(driver)
    address = driver.current_url
    fail.check("sort=size" in address and "dir=desc" in address and "f=unexplored" in address,
               "%s: the address %s does not hold the view" % (label, address))
    driver.get("about:blank")
    driver.get(address)
    fail.check(summary_order(driver) == order, "%s: the address reopened shows %s, not %s"
               % (label, summary_order(driver), order))
    fail.check(driver.find_element("id", "filter-unexplored").is_selected(),
               "%s: the address reopened lost the unexplored filter" % label)
    heading = driver.find_element("css selector", '#summary-table thead th[data-key="size"]')
    fail.check(heading.get_attribute("aria-sort") == "descending",
               "%s: the address reopened lost the sort" % label)
    # A jump to a bubble and back keeps the view in the address.
    links = [a for a in driver.find_elements("css selector", "#summary tbody tr a")
             if a.is_displayed()]
    if links:
        links[0].click()
        number = links[0].text
        top = driver.execute_script(
            "return document.getElementById('bubble-' + arguments[0]).getBoundingClientRect().top",
            number)
        bar = driver.execute_script("return document.querySelector('.filter').offsetHeight")
        fail.check(top >= bar, "%s: bubble %s's heading under the sticky bar (%s < %s)"
                   % (label, number, top, bar))
        driver.find_element("css selector", "#bubble-%s a.back" % number).click()
        fail.check(driver.current_url == address, "%s: a jump changed the address to %s"
                   % (label, driver.current_url))


def fighters_text(fact):
    """The page's fighters cell of a member's facts."""
    if fact["fighters"] is None:
        return "-"
    if fact["fighters"] != 0 and fact["fighterType"] is not None:
        return "%d %s" % (fact["fighters"], fact["fighterType"])
    return str(fact["fighters"])


def set_box(driver, element_id, value):
    box = driver.find_element("id", element_id)
    driver.execute_script("arguments[0].value = arguments[1];"
                          "arguments[0].dispatchEvent(new Event(arguments[2]));", box, value,
                          "change" if box.tag_name == "select" else "input")


def visible_pairs(driver):
    """The two ports of each row of the port pairs by stock that is shown, the
    list opened first (its rows are made when it is)."""
    driver.execute_script("var d = document.querySelector('#port-pairs-by-stock details');"
                          "if (d) { d.open = true; }")
    wait_for(lambda: not driver.find_elements(
        "css selector", '#port-pairs-by-stock tbody script[type="text/x-covescope-folded"]'))
    return driver.execute_script(
        "return Array.prototype.filter.call(document.querySelectorAll("
        "'#port-pairs-by-stock tbody tr'), function (r) { return !r.hidden; })"
        ".map(function (r) { return r.getAttribute('data-sectors'); });")


def check_facts(driver, fail, label, page, bubbles, lists):
    """The sector tables, the facts' filters and the port pairs' filters."""
    driver.get("file://" + page)
    # The tables wait as text until their bubble comes within a screen of the
    # window: the last bubble's, when it lies further, is not in the page
    # until it is scrolled to; printing makes them all.
    with_facts = [b for b in bubbles if b["facts"]]
    if with_facts:
        last = driver.find_element("id", "bubble-%d" % with_facts[-1]["number"])
        far = driver.execute_script("return arguments[0].getBoundingClientRect().top >"
                                    " 3 * window.innerHeight", last)
        fail.check(not far or (last.get_attribute("data-facts") is not None and
                               not last.find_elements("css selector", "details.sector-facts")),
                   "%s: the last bubble's sector facts are made before it is scrolled to" % label)
    shown = 0
    for b in bubbles:
        article = driver.find_element("id", "bubble-%d" % b["number"])
        driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", article)
        wait_for(lambda: article.get_attribute("data-facts") is None)
        rows = driver.find_elements("css selector",
                                    "#bubble-%d details.sector-facts tbody tr" % b["number"])
        fail.check(len(rows) == len(b["facts"]), "%s bubble %d: %d sector fact rows, JSON %d"
                   % (label, b["number"], len(rows), len(b["facts"])))
        for row, fact in zip(rows, b["facts"]):
            cells = [c.get_attribute("textContent") for c in row.find_elements("css selector", "td")]
            fail.check(cells[0] == str(fact["sector"]) and cells[1] == fighters_text(fact),
                       "%s bubble %d: fact row %s for %s" % (label, b["number"], cells, fact))
            shown += 1
    fail.check(shown > 0, "%s: no sector facts shown" % label)
    driver.get("file://" + page)
    driver.execute_script("window.dispatchEvent(new Event('beforeprint'))")
    printed = len(driver.find_elements("css selector", "details.sector-facts tbody tr"))
    fail.check(printed == sum(len(b["facts"]) for b in bubbles) and
               not driver.find_elements("css selector", "article[data-facts]"),
               "%s: printing makes %d sector fact rows, JSON %d"
               % (label, printed, sum(len(b["facts"]) for b in bubbles)))
    everyone = sorted(b["number"] for b in bubbles)
    keeps = {"nofighters": lambda b: not b["marks"]["fighters"],
             "nomines": lambda b: not b["marks"]["mines"]}
    for name, keep in keeps.items():
        driver.get("file://" + page)
        driver.find_element("css selector", "details.filters > summary").click()
        driver.find_element("id", "filter-" + name).click()
        expected = [b["number"] for b in bubbles if keep(b)]
        fail.check(summary_order(driver) == expected, "%s: filter %s shows %s, expected %s"
                   % (label, name, summary_order(driver), expected))
        fail.check(visible_numbers(driver, "article.bubble") == expected,
                   "%s: filter %s shows bubbles %s" % (label, name,
                                                      visible_numbers(driver, "article.bubble")))
    fail.check(any(not keep(b) for keep in keeps.values() for b in bubbles) and
               len(everyone) > 1, "%s: no bubble for the facts' filters to hide" % label)

    def best_pair(b):
        known = [p["lowestPercent"] for p in b["pairs"] if p["lowestPercent"] is not None]
        return max(known) if known else None
    levels = sorted(set(best_pair(b) for b in bubbles if best_pair(b) is not None))
    fail.check(bool(levels), "%s: no bubble with a pair of known percentages" % label)
    if levels:
        limit = levels[len(levels) // 2]
        driver.get("file://" + page)
        set_box(driver, "pairpct-filter", str(limit))
        expected = [b["number"] for b in bubbles
                    if best_pair(b) is not None and best_pair(b) >= limit]
        fail.check(summary_order(driver) == expected, "%s: pairs of %d%% show %s, expected %s"
                   % (label, limit, summary_order(driver), expected))

    # The port pairs by stock: each kind, then a percentage, then both.
    kinds = ["Fuel Ore & Organics", "Fuel Ore & Equipment", "Organics & Equipment"]
    pairs = lists["portPairs"]

    def pair_key(p):
        return "%d %d" % (p["ports"][0]["sector"], p["ports"][1]["sector"])

    def pair_order(p):
        low = p["lowestPercent"]
        return (0 if low is not None else 1, -(low or 0))
    ranked = sorted(pairs, key=pair_order)  # stable: ties keep the list's order
    driver.get("file://" + page)
    fail.check(visible_pairs(driver) == [pair_key(p) for p in ranked],
               "%s: the port pairs by stock are not ranked by their lowest percentage" % label)
    for number, kind in enumerate(kinds):
        set_box(driver, "pair-kind-filter", str(number))
        expected = [pair_key(p) for p in ranked if p["kind"] == kind]
        fail.check(visible_pairs(driver) == expected, "%s: kind %s shows %d pairs, expected %d"
                   % (label, kind, len(visible_pairs(driver)), len(expected)))
    set_box(driver, "pair-kind-filter", "2")
    set_box(driver, "pair-percent-filter", "50")
    expected = [pair_key(p) for p in ranked if p["kind"] == kinds[2] and
                p["lowestPercent"] is not None and p["lowestPercent"] >= 50]
    fail.check(visible_pairs(driver) == expected, "%s: kind 2 and 50%% show %d pairs, expected %d"
               % (label, len(visible_pairs(driver)), len(expected)))

    # All of them in the address, and back when it is opened again.
    driver.find_element("css selector", "details.filters > summary").click()
    driver.find_element("id", "filter-nofighters").click()
    address = driver.current_url
    fail.check("f=nofighters" in address and "kind=2" in address and "ppct=50" in address,
               "%s: the address %s does not hold the facts' filters" % (label, address))
    rows = summary_order(driver)
    driver.get("about:blank")
    driver.get(address)
    fail.check(summary_order(driver) == rows and visible_pairs(driver) == expected,
               "%s: the address reopened shows rows %s and pairs %s"
               % (label, summary_order(driver), visible_pairs(driver)))
    fail.check(driver.find_element("id", "pair-kind-filter").get_attribute("value") == "2",
               "%s: the address reopened lost the pair kind" % label)


def check_viewer(driver, fail, label, page):
    """A map opens full-window, zooms, and closes with Escape and with Close,
    its map back in place; the last bubble's too, opened before its map was
    ever drawn (the button pressed without scrolling to it)."""
    driver.get("file://" + page)
    buttons = driver.find_elements("css selector", "figure.map button.enlarge")
    if not buttons:
        return
    for button, close in ((buttons[0], "escape"), (buttons[0], "button"), (buttons[-1], "button")):
        figure = button.find_element("xpath", "ancestor::figure[1]")
        if button is buttons[-1] and len(buttons) > 3:
            fail.check(figure.find_elements("css selector", ".map-frame.pending"),
                       "%s: the last map is drawn before it is asked for" % label)
        if close == "escape":
            driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", button)
            button.click()
        else:
            driver.execute_script("arguments[0].click()", button)
        dialog = driver.find_element("id", "map-viewer")
        fail.check(dialog.get_attribute("open") is not None, "%s: the full-window map is not open"
                   % label)
        fail.check(len(dialog.find_elements("css selector", "svg")) == 1,
                   "%s: the full-window map has no map" % label)
        nodes = dialog.find_elements("css selector", "svg g.node.sector")
        fail.check(len(nodes) > 0, "%s: the full-window map has no sector" % label)
        before = driver.execute_script("return document.querySelector('#map-viewer svg').style.transform")
        dialog.find_element("css selector", 'button[data-zoom="in"]').click()
        after = driver.execute_script("return document.querySelector('#map-viewer svg').style.transform")
        fail.check(before != after, "%s: zooming in left the map at %s" % (label, before))
        if close == "escape":
            from selenium.webdriver.common.keys import Keys
            dialog.send_keys(Keys.ESCAPE)
        else:
            dialog.find_element("css selector", "button.viewer-close").click()
        fail.check(dialog.get_attribute("open") is None, "%s: %s does not close the map"
                   % (label, close))
        # The dialog's close event, which puts the map back, comes as a task
        # of its own after the dialog has closed.
        back = wait_for(lambda: len(figure.find_elements("css selector", ".map-frame svg")) == 1)
        fail.check(back, "%s: the map is not back in its place after %s" % (label, close))


def check_parts(driver, fail, label, page, found):
    """The summary's rows past the first hundred stand in parts, a table each:
    a part out of sight is not laid out until it nears the screen, its
    columns line up with the headings', and a jump to its row shows it."""
    driver.get("file://" + page)
    parts = driver.find_elements("css selector", "#summary .summary-part")
    if not fail.check(len(parts) == (found - 1) // 100,
                      "%s: %d parts of the summary for %d rows" % (label, len(parts), found)):
        return
    last = parts[-1]
    shown = "return arguments[0].checkVisibility({contentVisibilityAuto: true})"
    row = last.find_element("css selector", "tbody tr")
    fail.check(not driver.execute_script(shown, row),
               "%s: the summary's last part is laid out before it is near the screen" % label)
    driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", row)
    fail.check(wait_for(lambda: driver.execute_script(shown, row)),
               "%s: the summary's last part stays skipped when scrolled to" % label)
    lefts = driver.execute_script(
        "var head = document.querySelector('#summary-table thead tr').cells;"
        "var cells = arguments[0].cells; var out = [];"
        "for (var i = 0; i < head.length; ++i) {"
        "  out.push([Math.round(head[i].getBoundingClientRect().left),"
        "            Math.round(cells[i].getBoundingClientRect().left)]); }"
        "return out;", row)
    fail.check(all(a == b for a, b in lefts),
               "%s: the last part's columns start at %s, the headings' at %s"
               % (label, [b for _, b in lefts], [a for a, _ in lefts]))
    # A row of the last part, reached from its bubble, is in sight under the bar.
    number = row.get_attribute("id").split("-")[1]
    driver.get("file://" + page + "#bubble-" + number)
    driver.find_element("css selector", "#bubble-%s a.back" % number).click()
    top = driver.execute_script(
        "return document.getElementById('row-' + arguments[0]).getBoundingClientRect().top", number)
    bar = driver.execute_script("return document.querySelector('.filter').offsetHeight")
    height = driver.execute_script("return window.innerHeight")
    fail.check(bar <= top < height, "%s: the summary's row %s at %s, not between the bar (%s) "
               "and the window's foot (%s)" % (label, number, top, bar, height))


def check_phone_width(driver, fail, label, page):
    """At 390 pixels nothing makes the page scroll sideways, with every part
    laid out and unfolded."""
    driver.set_window_size(390, 844)
    try:
        driver.get("file://" + page)
        driver.execute_script(
            "document.querySelectorAll('details').forEach(function (d) { d.open = true; });"
            "var s = document.createElement('style');"
            "s.textContent = 'article.bubble, .summary-part"
            " { content-visibility: visible !important; }';"
            "document.head.appendChild(s);"
            # Every map drawn, as for printing.
            "window.dispatchEvent(new Event('beforeprint'));")
        fail.check(not driver.find_elements("css selector", ".map-frame.pending"),
                   "%s: printing leaves maps not drawn" % label)
        wide = driver.execute_script(
            "return [document.documentElement.scrollWidth, document.documentElement.clientWidth]")
        fail.check(wide[0] <= wide[1], "%s: at 390 px the page is %d px wide" % (label, wide[0]))
    finally:
        driver.set_window_size(1280, 900)


def check_page(driver, fail, label, page, found, entries, counts, bubbles):
    driver.get("file://" + page)
    rows = driver.find_elements("css selector", "#summary tbody tr")
    fail.check(len(rows) == found, "%s: %d summary rows for %d bubbles" % (label, len(rows), found))
    fail.check(len(entries) == found, "%s: %d report entries for %d bubbles" % (label, len(entries), found))
    articles = driver.find_elements("css selector", "article.bubble")
    fail.check(len(articles) == found, "%s: %d bubble sections" % (label, len(articles)))

    # The maps wait as text until their bubble nears the screen: the last
    # bubble's is not in the page until it is scrolled to.
    if len(articles) > 3:
        last = articles[-1]
        fail.check(not last.find_elements("css selector", "figure.map svg") and
                   last.find_elements("css selector", "figure.map .map-frame.pending"),
                   "%s: the last bubble's map is drawn before it is scrolled to" % label)
    for number, (article, entry) in enumerate(zip(articles, entries), start=1):
        svg = scroll_to_map(driver, article)
        if not fail.check(svg is not None, "%s bubble %d: no map" % (label, number)):
            continue
        fail.check(not article.find_elements("css selector", ".map-frame.pending"),
                   "%s bubble %d: its map is drawn but its frame still waits" % (label, number))
        svg = [svg]
        # The report's entry, folded, is made text when it is opened.
        if number <= 3:
            article.find_element("css selector", "details.report > summary").click()
            wait_for(lambda: not article.find_elements(
                "css selector", 'pre.report-text script[type="text/x-covescope-folded"]'))
            text = article.find_element("css selector", "pre.report-text").text
            fail.check(re.search(r"\b%d-sector (bogus )?bubble with" % entry["size"], text),
                       "%s bubble %d: the report's entry opens as %r" % (label, number, text[:60]))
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

    check_sorting(driver, fail, label, page, bubbles)
    check_filters(driver, fail, label, page, bubbles)
    check_address(driver, fail, label, page, bubbles)
    check_viewer(driver, fail, label, page)
    check_phone_width(driver, fail, label, page)
    driver.get("file://" + page)

    # The filter: a sector of one bubble only, then one of none, then nothing.
    holders = {}
    for number, entry in enumerate(entries, start=1):
        for s in entry["members"]:
            holders.setdefault(s, []).append(number)
    single = next((s for s, owners in sorted(holders.items()) if len(owners) == 1), None)
    if single is not None:
        type_filter(driver, str(single))
        fail.check(visible_numbers(driver, "#summary tbody tr") == holders[single],
                   "%s: filter %d shows rows %s" % (label, single,
                                                    visible_numbers(driver, "#summary tbody tr")))
        fail.check(visible_numbers(driver, "article.bubble") == holders[single],
                   "%s: filter %d shows bubbles %s" % (label, single,
                                                       visible_numbers(driver, "article.bubble")))
    outside = next(s for s in range(1, 65536) if s not in holders)
    type_filter(driver, str(outside))
    fail.check(visible_numbers(driver, "#summary tbody tr") == [],
               "%s: filter %d (in no bubble) leaves rows" % (label, outside))
    type_filter(driver, "")
    fail.check(len(visible_numbers(driver, "#summary tbody tr")) == found,
               "%s: an empty filter hides rows" % label)

    check_lists(driver, fail, label, page, counts)

    errors = [e for e in driver.get_log("browser") if e.get("level") == "SEVERE"]
    fail.check(not errors, "%s: browser console errors: %s" % (label, errors))


def screenshots(driver, page, folder):
    os.makedirs(folder, exist_ok=True)
    driver.get("file://" + page)
    driver.save_screenshot(os.path.join(folder, "examples-desktop.png"))
    height = driver.execute_script("return document.documentElement.scrollHeight")
    driver.set_window_size(1280, min(max(height, 800), 12000))
    driver.save_screenshot(os.path.join(folder, "examples-page.png"))
    articles = driver.find_elements("css selector", "article.bubble")
    if articles:
        scroll_to_map(driver, articles[0])
        articles[0].screenshot(os.path.join(folder, "examples-bubble-1.png"))
    maps = driver.find_elements("css selector", "figure.map")
    if maps:
        scroll_to_map(driver, maps[-1].find_element("xpath", "ancestor::article[1]"))
        maps[-1].screenshot(os.path.join(folder, "examples-map-last.png"))
    driver.set_window_size(390, 844)
    driver.get("file://" + page)
    driver.save_screenshot(os.path.join(folder, "examples-phone.png"))
    if articles:
        driver.execute_script("document.querySelector('article.bubble').scrollIntoView();")
        wait_for(lambda: driver.find_elements("css selector", "article.bubble figure.map svg"))
        driver.save_screenshot(os.path.join(folder, "examples-phone-bubble.png"))
    driver.set_window_size(1280, 900)


def start_browser(work):
    try:
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
    except ImportError:
        unavailable("python3-selenium not installed")
    chromium = find_program("COVESCOPE_CHROMIUM", ["chromium", "chromium-browser"])
    chromedriver = find_program("COVESCOPE_CHROMEDRIVER", ["chromedriver"])
    if not chromium or not chromedriver:
        unavailable("chromium or chromedriver not found")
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
    return webdriver.Chrome(service=Service(executable_path=chromedriver), options=options)


def largest_map(driver, made, folder):
    """The full-window map of the page's largest bubble."""
    page, _, _, _, bubbles = made
    largest = max(bubbles, key=lambda b: len(b["members"]))["number"]
    driver.get("file://" + page)
    button = driver.find_element("css selector", "#bubble-%d button.enlarge" % largest)
    driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", button)
    button.click()
    driver.save_screenshot(os.path.join(folder, "generated-largest-map.png"))
    driver.find_element("css selector", 'button[data-zoom="in"]').click()
    driver.find_element("css selector", 'button[data-zoom="in"]').click()
    driver.save_screenshot(os.path.join(folder, "generated-largest-map-zoomed.png"))
    driver.find_element("css selector", "button.viewer-close").click()


def time_page(page):
    """How long the page takes to open (to its load event) and to sort its
    summary by size, both ways, in milliseconds; best of three."""
    with tempfile.TemporaryDirectory(prefix="covescope-browser-") as work:
        driver = start_browser(work)
        try:
            loads, sorts = [], []
            for _ in range(3):
                driver.get("about:blank")
                start = time.time()
                driver.get("file://" + page)
                loads.append((time.time() - start) * 1000)
                sorts.append(driver.execute_script(
                    "var th = document.querySelector('#summary-table th[data-key=\"size\"]');"
                    "var t = performance.now(); th.click(); th.click();"
                    "document.body.offsetHeight; return (performance.now() - t) / 2;"))
            rows = len(driver.find_elements("css selector", "#summary tbody tr"))
            # The maps the page holds, drawn or waiting to be.
            maps = len(driver.find_elements("css selector", "figure.map .map-frame"))
        finally:
            driver.quit()
    print("%s: %d rows, %d maps, %.1f MB; opens in %.0f ms, sorts in %.0f ms (best of 3)"
          % (page, rows, maps, os.path.getsize(page) / 1e6, min(loads), min(sorts)))
    return 0


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--time":
        return time_page(os.path.abspath(sys.argv[2]))
    if len(sys.argv) != 6:
        print(__doc__)
        return 2
    program, covegen, examples, planted, shots = [os.path.abspath(a) for a in sys.argv[1:]]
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
        generated = os.path.join(work, "generated")
        os.makedirs(generated)
        subprocess.run([covegen, "--seed", "7", "--size", "2000", "--explored", "0.9",
                        "--out", generated], stdout=subprocess.DEVNULL, check=True)
        ge = lambda name: os.path.join(generated, name)
        pages.append(("generated", make_page(program, work, "generated", [
            "/unisize:2000", "/sectfile:" + ge("sectors.txt"), "/portfile:" + ge("ports.txt"),
            "/plotfile:" + ge("plots.txt"), "/maxent:3", "/fromsd", "/from:1000"])))
        # A summary of more than a hundred rows, in parts.
        parted = os.path.join(work, "parted")
        os.makedirs(parted)
        subprocess.run([covegen, "--seed", "7", "--size", "4000", "--explored", "0.9",
                        "--out", parted], stdout=subprocess.DEVNULL, check=True)
        pa = lambda name: os.path.join(parted, name)
        parted_page = make_page(program, work, "parted", [
            "/unisize:4000", "/sectfile:" + pa("sectors.txt"), "/portfile:" + pa("ports.txt"),
            "/plotfile:" + pa("plots.txt"), "/min:2", "/maxent:5", "/maxbub:99999"])
        # Every fact a proxy's export holds, from covegen's TWX export.
        proxied = os.path.join(work, "proxied")
        os.makedirs(proxied)
        subprocess.run([covegen, "--seed", "5", "--size", "1000", "--out", proxied,
                        "--twx", "universe.twx"], stdout=subprocess.DEVNULL, check=True)
        facts_page = make_page(program, work, "proxied", [
            "/unisize:1000", "/twxfile:" + os.path.join(proxied, "universe.twx"), "/maxent:2"])
        pages.append(("TWX export", facts_page))
        # A capture whose name is markup: it must show as text, never run.
        hostile = os.path.join(work, "<img src=x onerror=\"document.title='ran'\">.txt")
        shutil.copyfile(pl("sectors.txt"), hostile)
        hostile_page = make_page(program, work, "hostile", ["/unisize:100", "/sectfile:" + hostile])

        driver = start_browser(work)
        try:
            kinds = {"planted": set(), "planted /bogus": set()}
            for label, (page, found, entries, counts, bubbles) in pages:
                check_page(driver, fail, label, page, found, entries, counts, bubbles)
                if label in kinds:
                    driver.get("file://" + page)
                    for mark in driver.find_elements("css selector", "#summary .mark"):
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

            # The summary in parts: sorted, filtered, kept in the address as a
            # whole; the bubbles' maps are those of the pages above.
            page, found, _, _, bubbles = parted_page
            driver.get("file://" + page)
            fail.check(len(driver.find_elements("css selector", "#summary tbody tr")) == found,
                       "parted: %d summary rows for %d bubbles"
                       % (len(driver.find_elements("css selector", "#summary tbody tr")), found))
            check_parts(driver, fail, "parted", page, found)
            check_sorting(driver, fail, "parted", page, bubbles)
            check_filters(driver, fail, "parted", page, bubbles)
            check_address(driver, fail, "parted", page, bubbles)
            check_phone_width(driver, fail, "parted", page)
            errors = [e for e in driver.get_log("browser") if e.get("level") == "SEVERE"]
            fail.check(not errors, "parted: browser console errors: %s" % errors)

            with open(facts_page[0][:-len(".html")] + ".json", encoding="utf-8") as f:
                facts_lists = json.load(f)["lists"]
            check_facts(driver, fail, "TWX export", facts_page[0], facts_page[4], facts_lists)

            driver.get("file://" + hostile_page[0])
            fail.check(driver.title != "ran", "hostile: a file name ran as script")
            fail.check(not driver.find_elements("css selector", "header img"),
                       "hostile: a file name became an element")
            fail.check("onerror" in driver.find_element("css selector", "header.run")
                       .get_attribute("textContent"),
                       "hostile: the file name is not shown as text")
            errors = [e for e in driver.get_log("browser") if e.get("level") == "SEVERE"]
            fail.check(not errors, "hostile: browser console errors: %s" % errors)

            screenshots(driver, pages[0][1][0], shots)
            largest_map(driver, dict(pages)["generated"], shots)
        finally:
            driver.quit()

    if fail.count:
        print("%d check(s) failed" % fail.count)
        return 1
    print("browser checks passed on %d pages" % (len(pages) + 2))
    return 0


if __name__ == "__main__":
    sys.exit(main())
