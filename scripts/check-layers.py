#!/usr/bin/env python3
"""Checks that every include and every library link points down a layer.

The rules are the table under "## Layers" in HACKING.md: each row names a folder, the project
folders its code may include and link, and the Qt modules it may use. A folder without a row
(tests, bench, fuzz) may use anything. Exits 1 and names every crossing when one is found.

Usage: check-layers.py [ROOT]   (default: the checkout this script is in)
"""

import re
import sys
from pathlib import Path

SOURCE_SUFFIXES = {".h", ".cpp", ".in"}
PROJECT_INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/[^"]+"', re.M)
SYSTEM_INCLUDE = re.compile(r"^\s*#\s*include\s+<([^>]+)>", re.M)
ADD_TARGET = re.compile(r"\badd_(?:library|executable)\(\s*([\w:.-]+)")
LINKS = re.compile(r"\btarget_link_libraries\(\s*([\w:.-]+)([^)]*)\)", re.S)
# Qt's module folders as they appear in includes (<QtCore/QString>) and links (Qt6::Core).
QT_MODULE_OF_FOLDER = {
    "QtCore": "Core",
    "QtGui": "Gui",
    "QtWidgets": "Widgets",
    "QtTest": "Test",
    "QtWebEngineCore": "WebEngineCore",
    "QtWebEngineWidgets": "WebEngineWidgets",
}


def read_table(hacking):
    """{folder: (allowed folders, allowed Qt modules)} from the Layers table of HACKING.md."""
    text = hacking.read_text(encoding="utf-8")
    section = re.search(r"^## Layers\n(.*?)(?=^## |\Z)", text, re.M | re.S)
    if not section:
        sys.exit(f"{hacking}: no '## Layers' section")
    rules = {}
    for line in section.group(1).splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if not line.startswith("|") or len(cells) < 3 or cells[0] in ("folder", "") \
                or set(cells[0]) <= {"-", ":", " "}:
            continue
        folder = cells[0].strip("`/")
        names = lambda cell: {n.strip("` /") for n in cell.split(",") if n.strip() not in ("", "—", "-")}
        rules[folder] = (names(cells[1]) | {folder}, names(cells[2]))
    if not rules:
        sys.exit(f"{hacking}: the Layers table has no rows")
    return rules


def qt_headers(include_root):
    """{header name: Qt module} for the modules whose use is ruled, from the installed headers."""
    headers = {}
    for folder, module in QT_MODULE_OF_FOLDER.items():
        for path in include_root.glob(f"*/qt6/{folder}/*"):
            headers.setdefault(path.name, module)
    return headers


def ruled_files(root, rules, match):
    """The files below the ruled folders whose name match accepts."""
    for folder in sorted({f.split("/")[0] for f in rules}):
        for path in sorted((root / folder).rglob("*")):
            if path.is_file() and match(path):
                yield path


def folder_of(path, root, rules):
    """The ruled folder a file belongs to: its longest matching folder prefix, or None."""
    parts = path.relative_to(root).parts
    for n in range(len(parts) - 1, 0, -1):
        candidate = "/".join(parts[:n])
        if candidate in rules:
            return candidate
    return None


def qt_module_of(header, headers):
    if "/" in header:
        return QT_MODULE_OF_FOLDER.get(header.split("/")[0])
    return headers.get(header)


def check_sources(root, rules, headers):
    crossings = []
    for path in ruled_files(root, rules, lambda p: p.suffix in SOURCE_SUFFIXES):
        folder = folder_of(path, root, rules)
        allowed, qt = rules[folder]
        text = path.read_text(encoding="utf-8", errors="replace")
        for match in PROJECT_INCLUDE.finditer(text):
            target = match.group(1)
            if (root / target).is_dir() and target not in allowed and not _covered(target, allowed):
                crossings.append(f"{path.relative_to(root)}: includes {target}/ ({folder} may include {', '.join(sorted(allowed))})")
        for match in SYSTEM_INCLUDE.finditer(text):
            module = qt_module_of(match.group(1), headers)
            if module and module not in qt:
                crossings.append(f"{path.relative_to(root)}: includes <{match.group(1)}> from Qt {module} "
                                 f"({folder} may use Qt {', '.join(sorted(qt)) or 'nothing'})")
    return crossings


def _covered(target, allowed):
    """Whether a folder is allowed through one of its subfolders being named (jet4/writer)."""
    return any(a.split("/")[0] == target for a in allowed)


def check_links(root, rules):
    """Every target's links against its folder's rules, targets found by where they are made."""
    folder_of_target, link_lists = {}, []
    # Targets made outside the ruled folders (tests, bench) count as no layer's.
    for cmake in ruled_files(root, rules, lambda p: p.name == "CMakeLists.txt"):
        folder = folder_of(cmake, root, rules)
        text = re.sub(r"#.*", "", cmake.read_text(encoding="utf-8"))
        for match in ADD_TARGET.finditer(text):
            folder_of_target[match.group(1)] = folder
        for match in LINKS.finditer(text):
            link_lists.append((cmake, folder, match.group(1), match.group(2).split()))
    crossings = []
    for cmake, folder, target, items in link_lists:
        if folder is None or folder_of_target.get(target) != folder:
            continue
        allowed, qt = rules[folder]
        for item in items:
            if item in ("PUBLIC", "PRIVATE", "INTERFACE"):
                continue
            if item.startswith("Qt6::"):
                if item[5:] not in qt:
                    crossings.append(f"{cmake.relative_to(root)}: {target} links {item} ({folder} may use Qt {', '.join(sorted(qt)) or 'nothing'})")
                continue
            linked = folder_of_target.get(item, "")
            if linked and linked not in allowed:
                crossings.append(f"{cmake.relative_to(root)}: {target} links {item} of {linked}/ ({folder} may link {', '.join(sorted(allowed))})")
    return crossings


def main():
    root = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parents[1]).resolve()
    rules = read_table(root / "HACKING.md")
    crossings = check_sources(root, rules, qt_headers(Path("/usr/include"))) + check_links(root, rules)
    for crossing in crossings:
        print(crossing)
    if crossings:
        print(f"check-layers: {len(crossings)} crossing(s); the rules are the Layers table of HACKING.md")
        return 1
    print(f"check-layers: {len(rules)} layers, no crossing")
    return 0


if __name__ == "__main__":
    sys.exit(main())
