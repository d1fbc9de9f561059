#!/usr/bin/env python3
"""What the Debian package holds: the program, its menu entry, its icon in every size the theme
gets, its AppStream file, manual page, copyright and changelog, all below /usr and owned by root;
and a dependency on the package of every library that a program file of it links.

Usage: contents_test.py <package.deb> <package name> <identifier>
"""
import io
import re
import struct
import subprocess
import sys
import tarfile
import tempfile
from pathlib import Path

ICON_SIZES = (16, 32, 48, 64, 128, 256)


def run(*arguments):
    return subprocess.run(arguments, capture_output=True, check=True).stdout


def png_size(data):
    if data[:16] != b"\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR":
        return None
    return struct.unpack(">II", data[16:24])


def library_packages(sonames):
    """The package of each library that the dynamic linker finds on this machine, by soname."""
    found = {}
    for line in run("ldconfig", "-p").decode().splitlines():
        match = re.match(r"\s+(\S+) \((.*)\) => (\S+)$", line)
        if match and match.group(1) in sonames and "x86-64" in match.group(2):
            found.setdefault(match.group(1), Path(match.group(3)))

    def names(path):
        """The names dpkg may know a library by: with /usr merged, /lib/... or /usr/lib/..., and
        the link or the file it points to."""
        return {f"{prefix}{str(variant).removeprefix('/usr')}" for variant in (path, path.resolve())
                for prefix in ("", "/usr")}

    names = {soname: names(path) for soname, path in found.items()}
    owners = subprocess.run(["dpkg-query", "--search", *set().union(*names.values())],
                            capture_output=True, text=True).stdout
    owner_of = {path: package.split(":")[0]
                for package, path in re.findall(r"^(\S+): (\S+)$", owners, re.M)}
    return {soname: next((owner_of[name] for name in sorted(names.get(soname, ()))
                          if name in owner_of), None) for soname in sonames}


def main():
    deb, package, identifier = sys.argv[1:4]
    problems = []
    with tarfile.open(fileobj=io.BytesIO(run("dpkg-deb", "--fsys-tarfile", deb))) as tree:
        members = {member.name.removeprefix("./"): member for member in tree.getmembers()
                   if member.name not in ("./", ".")}
        data = lambda path: tree.extractfile(members[path]).read()

        for path, member in members.items():
            if not (path == "usr" or path.startswith("usr/")):
                problems.append(f"{path} is outside /usr")
            if (member.uname, member.gname) != ("root", "root"):
                problems.append(f"{path} belongs to {member.uname}:{member.gname}")

        expected = [f"usr/bin/{package}", f"usr/share/applications/{package}.desktop",
                    f"usr/share/metainfo/{identifier}.metainfo.xml",
                    f"usr/share/man/man1/{package}.1.gz", f"usr/share/doc/{package}/copyright",
                    f"usr/share/doc/{package}/changelog.gz"]
        icons = {size: f"usr/share/icons/hicolor/{size}x{size}/apps/{package}.png"
                 for size in ICON_SIZES}
        for path in expected + list(icons.values()):
            if path not in members or not members[path].isfile():
                problems.append(f"missing: /{path}")
        program = members.get(f"usr/bin/{package}")
        if program is not None and program.mode & 0o111 != 0o111:
            problems.append(f"/usr/bin/{package} is not executable (mode {program.mode:o})")
        for size, path in icons.items():
            if path in members and png_size(data(path)) != (size, size):
                problems.append(f"/{path} is not a {size} x {size} PNG: {png_size(data(path))}")

        # Every library that a program file links comes from a package it depends on.
        depends = run("dpkg-deb", "--field", deb, "Depends").decode()
        depended = {re.match(r"\s*([^\s(]+)", item).group(1) for item in depends.split(",")}
        elf_files = [path for path, member in members.items()
                     if member.isfile() and data(path)[:4] == b"\x7fELF"]
        needed = {}
        with tempfile.TemporaryDirectory() as folder:
            for path in elf_files:
                Path(folder, "elf").write_bytes(data(path))
                dynamic = run("readelf", "--dynamic", f"{folder}/elf").decode()
                needed[path] = re.findall(r"\(NEEDED\)\s+Shared library: \[(.+?)\]", dynamic)
        owners = library_packages({soname for sonames in needed.values() for soname in sonames})
        for path, sonames in needed.items():
            for soname in sonames:
                if owners[soname] not in depended:
                    problems.append(f"/{path} links {soname}, from {owners[soname]}, which "
                                    f"Depends lacks: {depends.strip()}")

    if problems:
        sys.exit("the package is not right:\n  " + "\n  ".join(problems))
    print(f"{deb}: {len(members)} entries, {len(elf_files)} program files, dependencies complete")


if __name__ == "__main__":
    main()
