#!/usr/bin/python3
"""A headless Chromium driven through chromedriver (python3-selenium), for
the tests and benchmarks of web pages.

As a helper of a test it reads commands from standard input, one a line,
and answers each with one line, "ok RESULT" or "error REASON" (a backslash
and a line end in either as \\\\ and \\n):

  open URL            loads the page
  eval SCRIPT         runs the function body SCRIPT in the page; RESULT is
                      what it returns, as text
  shot FILE           saves what the window shows as PNG

The browser ends with standard input. As a command:

  browser.py --shot URL FILE [SCRIPT]

saves the page at URL as FILE once the function body SCRIPT (if any)
returns true.
"""
import os
import signal
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

WINDOW = (1100, 760)
PATIENCE = 10  # seconds


def start(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile,
                 "--window-size=%d,%d" % WINDOW, "--force-device-scale-factor=1"):
        options.add_argument(flag)
    # Chromium will not start its sandbox as root.
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def escaped(text):
    return text.replace("\\", "\\\\").replace("\n", "\\n")


def serve(driver):
    for line in sys.stdin:
        command, _, argument = line.rstrip("\n").partition(" ")
        try:
            if command == "open":
                driver.get(argument)
                result = ""
            elif command == "eval":
                value = driver.execute_script(argument)
                result = "" if value is None else (str(value).lower() if isinstance(value, bool) else str(value))
            elif command == "shot":
                driver.save_screenshot(argument)
                result = ""
            else:
                raise ValueError("unknown command " + command)
            print("ok " + escaped(result), flush=True)
        except Exception as error:  # every failure is the test's to report
            print("error " + escaped(str(error).strip().splitlines()[0] if str(error).strip()
                                     else type(error).__name__), flush=True)


def shoot(driver, url, file, script):
    driver.get(url)
    deadline = time.monotonic() + PATIENCE
    while script and not driver.execute_script(script):
        if time.monotonic() > deadline:
            sys.exit("browser.py: the page did not get ready: " + script)
        time.sleep(0.05)
    driver.save_screenshot(file)


def main():
    # The test that started it ends it with SIGTERM: as an exit, so that
    # chromedriver and Chromium are ended with it instead of left behind.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    with tempfile.TemporaryDirectory(prefix="carvelin-browser-") as profile:
        driver = start(profile)
        try:
            if sys.argv[1:2] == ["--shot"]:
                shoot(driver, sys.argv[2], sys.argv[3], sys.argv[4] if len(sys.argv) > 4 else "")
            else:
                serve(driver)
        finally:
            driver.quit()


if __name__ == "__main__":
    main()
