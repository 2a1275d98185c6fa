#!/usr/bin/env python3
"""The man pages as man shows them in a console of 80 columns: groff warns of nothing, no line runs
past the edge, no word is hyphenated (a line may end only at a hyphen the text itself has, so no
option name is split and no German word is cut by English patterns), whatis reads each page's name,
and the options the tvldump pages describe are the ones tvldump --help names.

Usage: man_check.py TVLDUMP PAGE...
"""
import os
import re
import subprocess
import sys

ENV = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80")
OPTION = r"(?<![\w=-])(?:-{1,2}[A-Za-z][\w-]*|--(?=\s|,|$))"
failures = []


def fail(page, what):
    failures.append(f"{page}: {what}")


def plain_source(page):
    """The page's text with the escapes that matter here undone: \\- as -, font changes gone."""
    with open(page, encoding="utf-8") as f:
        text = f.read()
    text = re.sub(r"\\f[BIRP]|\\%|\\c", "", text)
    return text.replace("\\-", "-").replace("\\(hy", "-")


def option_names(tag):
    return set(re.findall(OPTION, tag))


def help_options(tvldump):
    out = subprocess.run([tvldump, "--help"], capture_output=True, text=True, check=True).stdout
    names = set()
    for line in out.splitlines():
        if line.startswith("  -"):
            names |= option_names(line[2:].split("  ")[0])
    return names


def page_options(rendered):
    """The options of the OPTIONS section: its paragraph tags, indented seven columns."""
    names = set()
    section = False
    for line in rendered.splitlines():
        if line and not line.startswith(" "):
            section = line.strip() in ("OPTIONS", "OPTIONEN")
        elif section and re.match(r"^ {7}-", line):
            tag = re.match(r"^ {7}((?:(?:-{1,2}[A-Za-z][\w-]*(?:=\S+| [A-Z]+\b)?|--)(?:, )?)+)", line)
            names |= option_names(tag.group(1))
    return names


def main():
    tvldump, pages = sys.argv[1], sys.argv[2:]
    for page in pages:
        warnings = subprocess.run(["groff", "-k", "-man", "-ww", "-z", "-Tutf8", page], env=ENV,
                                  capture_output=True, text=True).stderr
        if warnings.strip():
            fail(page, "groff warns: " + warnings.strip())
        shown = subprocess.run(["man", "-l", page], env=ENV, capture_output=True, text=True)
        if shown.returncode != 0 or shown.stderr.strip():
            fail(page, f"man -l: {shown.returncode} {shown.stderr.strip()}")
        rendered = shown.stdout
        lines = rendered.splitlines()
        if len(lines) < 10:
            fail(page, "hardly anything rendered")
        source = plain_source(page)
        for i, line in enumerate(lines):
            if len(line) > 80:
                fail(page, f"line {i + 1} is {len(line)} columns: {line}")
            if line.endswith("\u2010") and i + 1 < len(lines):
                before = line[:-1].split()[-1] if line[:-1].split() else ""
                after = lines[i + 1].split()[0] if lines[i + 1].split() else ""
                # A hyphen of the text itself may end a line; one the hyphenation added may not.
                if f"{before}-{after}".replace("\u2010", "-") not in source:
                    fail(page, f"line {i + 1} splits {before}\u2010{after}")
        whatis = subprocess.run(["lexgrog", page], env=ENV, capture_output=True, text=True)
        if whatis.returncode != 0 or " - " not in whatis.stdout:
            fail(page, f"whatis cannot read its name: {whatis.stdout.strip()} {whatis.stderr.strip()}")
        if os.path.basename(page).startswith("tvldump"):
            wanted, described = help_options(tvldump), page_options(rendered)
            if wanted != described:
                fail(page, f"options only in --help: {sorted(wanted - described)}, "
                           f"only in the page: {sorted(described - wanted)}")
    for f in failures:
        print("FAILED:", f)
    if not failures:
        print(f"{len(pages)} man pages checked")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
