#!/usr/bin/env python3
"""Where the browser's time goes while a page opens.

    page-trace.py PAGE

Opens PAGE once in headless Chromium with chromedriver's performance log
recording a trace (categories devtools.timeline, blink, loading), then sums
the events of the page's main thread (the thread that parsed it) by name:
the time each kind took itself (its children left out) and in all, and how
many frames the browser drew (UpdateLifecycle) while the page was read.
Chromium and chromedriver come from PATH, as in tests/web/browser_test.py.
"""

import json
import os
import shutil
import sys
import tempfile
import time
from collections import Counter


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    page = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory(prefix="covescope-trace-") as work:
        options = webdriver.ChromeOptions()
        options.binary_location = shutil.which("chromium") or shutil.which("chromium-browser")
        for flag in ["--headless", "--disable-gpu", "--no-first-run",
                     "--user-data-dir=" + os.path.join(work, "profile"), "--window-size=1280,900"]:
            options.add_argument(flag)
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        options.set_capability("goog:loggingPrefs", {"performance": "ALL"})
        options.add_experimental_option("perfLoggingPrefs",
                                        {"traceCategories": "devtools.timeline,blink,loading"})
        driver = webdriver.Chrome(service=Service(executable_path=shutil.which("chromedriver")),
                                  options=options)
        try:
            driver.get("about:blank")
            driver.get_log("performance")
            start = time.time()
            driver.get("file://" + page)
            print("opens in %.0f ms (to the load event, traced)" % ((time.time() - start) * 1000))
            time.sleep(1.0)
            driver.get("about:blank")  # ends the trace
            events = []
            for entry in driver.get_log("performance"):
                message = json.loads(entry["message"])["message"]
                if message.get("method") == "Tracing.dataCollected":
                    events.append(message["params"])
        finally:
            driver.quit()
    parsers = Counter((e["pid"], e["tid"]) for e in events if e.get("name") == "ParseHTML")
    if not parsers:
        print("the trace holds no parse of the page")
        return 1
    thread = parsers.most_common(1)[0][0]
    spans = sorted((e for e in events if (e["pid"], e["tid"]) == thread and e.get("ph") == "X"
                    and "dur" in e), key=lambda e: e["ts"])
    own, whole, count = Counter(), Counter(), Counter()
    stack = []  # (name, end) of the spans open around the current one
    for e in spans:
        while stack and stack[-1][1] <= e["ts"]:
            stack.pop()
        if stack:
            own[stack[-1][0]] -= e["dur"]
        own[e["name"]] += e["dur"]
        whole[e["name"]] += e["dur"]
        count[e["name"]] += 1
        stack.append((e["name"], e["ts"] + e["dur"]))
    print("%-56s %9s %9s %6s" % ("event", "own ms", "all ms", "times"))
    for name, microseconds in own.most_common(16):
        print("%-56s %9.1f %9.1f %6d" % (name[:56], microseconds / 1000, whole[name] / 1000,
                                         count[name]))
    print("frames drawn: %d" % count["WebFrameWidgetImpl::UpdateLifecycle"])
    return 0


if __name__ == "__main__":
    sys.exit(main())
