#!/usr/bin/env python3
"""Installs a build into a fresh prefix and checks what landed there.

    check_install.py CMAKE BUILD_DIR PREFIX [DESKTOP_FILE_VALIDATE]

Every problem found is reported, not only the first. With the path of desktop-file-validate, the
menu entry is validated too.
"""
import shutil
import struct
import subprocess
import sys
from pathlib import Path

# The menu entry's keys that matter to desktops. StartupWMClass is the class of the program's
# window as xprop shows it: WM_CLASS "vantrel-desktop", "Vantrel-desktop".
EXPECTED_ENTRY = {
    "Type": "Application",
    "Name": "Vantrel",
    "Exec": "vantrel-desktop",
    "Icon": "vantrel-desktop",
    "Terminal": "false",
    "Categories": "Office;ProjectManagement;",
    "StartupWMClass": "Vantrel-desktop",
}


def read_entry(path):
    """The key/value lines of the [Desktop Entry] group, and the group header found first."""
    lines = [line for line in path.read_text().splitlines() if line and not line.startswith("#")]
    header = lines[0] if lines else ""
    values = {}
    for line in lines[1:]:
        if line.startswith("["):
            break
        key, _, value = line.partition("=")
        values.setdefault(key, []).append(value)
    return header, values


def png_size(path):
    data = path.read_bytes()[:24]
    if data[:16] != b"\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR":
        return None
    return struct.unpack(">II", data[16:24])


def main():
    cmake, build_dir, prefix = sys.argv[1], Path(sys.argv[2]), Path(sys.argv[3])
    validate = sys.argv[4] if len(sys.argv) > 4 else ""

    shutil.rmtree(prefix, ignore_errors=True)
    install = subprocess.run([cmake, "--install", str(build_dir), "--prefix", str(prefix)],
                             capture_output=True, text=True)
    if install.returncode != 0:
        sys.exit(f"cmake --install failed ({install.returncode}):\n{install.stdout}{install.stderr}")

    problems = []
    program = prefix / "bin/vantrel-desktop"
    entry = prefix / "share/applications/vantrel-desktop.desktop"
    icon = prefix / "share/icons/hicolor/256x256/apps/vantrel-desktop.png"
    for path in (program, entry, icon):
        if not path.is_file():
            problems.append(f"missing: {path}")
    # The web process extension, in the folder the program looks for it (relative to itself).
    extensions = sorted(prefix.glob("lib*/**/vantrel-desktop/web-extensions/*.so"))
    if [path.name for path in extensions] != ["libvantrel-web-extension.so"]:
        problems.append(f"expected the web process extension alone, found: {extensions}")

    if entry.is_file():
        header, values = read_entry(entry)
        if header != "[Desktop Entry]":
            problems.append(f'the menu entry starts with "{header}", not "[Desktop Entry]"')
        for key, expected in EXPECTED_ENTRY.items():
            if values.get(key) != [expected]:
                problems.append(f"the menu entry has {key}={values.get(key)}, expected {expected!r}")
        if validate:
            result = subprocess.run([validate, str(entry)], capture_output=True, text=True)
            # It exits 0 on warnings and hints (two main categories, say): it must say nothing.
            if result.returncode != 0 or result.stdout or result.stderr:
                problems.append(f"desktop-file-validate has something to say of the menu entry:\n"
                                f"{result.stdout}{result.stderr}")

    if icon.is_file():
        size = png_size(icon)
        if size != (256, 256):
            problems.append(f"the icon is not a 256 x 256 PNG (size: {size})")

    if problems:
        sys.exit("the installed files are not right:\n  " + "\n  ".join(problems))
    print(f"installed and checked: {program}, {entry}, {icon}")


if __name__ == "__main__":
    main()
