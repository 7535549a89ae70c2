#!/usr/bin/env python3
"""Writes the C++ source that holds carvelin-view's page files.

  embed-page.py OUT.cc FILE...

Each file is served under its own name (index.html under "/"), with the
content type its ending gives. The bytes go in as numbers, so that nothing
in a file can end a literal early.
"""
import pathlib
import sys

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".svg": "image/svg+xml",
}


def main(output, files):
    lines = ['#include "view/page_files.h"', "", "namespace carvelin {", "namespace {", ""]
    entries = []
    for number, name in enumerate(files):
        path = pathlib.Path(name)
        data = path.read_bytes()
        numbers = ",".join(str(byte) for byte in data)
        lines.append(f"// {path.name}")
        lines.append(f"constexpr char kFile{number}[] = {{{numbers}}};")
        served = "/" if path.name == "index.html" else "/" + path.name
        entries.append(
            f'    {{"{served}", "{TYPES[path.suffix]}", {{kFile{number}, sizeof kFile{number}}}}},')
    lines += ["", "const PageFile kFiles[] = {", *entries, "};", "", "}  // namespace", "",
              "std::span<const PageFile> ViewPageFiles() { return kFiles; }", "",
              "}  // namespace carvelin", ""]
    pathlib.Path(output).write_text("\n".join(lines))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2:])
