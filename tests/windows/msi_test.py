#!/usr/bin/env python3
"""The Windows installer as a user or an administrator meets it, under Wine, in a fresh prefix on a
screen of its own, in one of its two contexts: per user (the default) or per machine (ALLUSERS=1).

In order: the package's tables (msiinfo); msiexec /qn installs it, and the program, the Start-menu
shortcut and the "Installed apps" entry, with its values, are there, and nothing else; the
program, started as the shortcut names it, shows its window and the missing-runtime box; the next
version's installer upgrades it in place; the older installer refuses with its message; msiexec /x
removes all that the installers put there, while the web view's profile in the data folder stays.

Usage: msi_test.py <per-user|per-machine> <wine64> <program.exe> <installer.msi> <version>
         <next installer.msi> <next version> <window_inspector.exe> <icon.ico> <product name>
         <publisher> <identifier> <application address>
The environment names no prefix: the test makes its own, with a home folder of its own.
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import traceback
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from checking import check, finish, started, wait_until  # noqa: E402

(MODE, WINE, PROGRAM, MSI, VERSION, NEXT_MSI, NEXT_VERSION, INSPECTOR, ICON, PRODUCT, PUBLISHER,
 IDENTIFIER, APP_URL) = sys.argv[1:14]
PER_MACHINE = {"per-user": False, "per-machine": True}[MODE]
# What msiexec is told on top of the package, in each context.
CONTEXT = ["ALLUSERS=1"] if PER_MACHINE else []
HERE = Path(__file__).resolve().parent
# Fixed since the first release: installed copies find their successors by it.
UPGRADE_CODE = "{620D19F5-031F-4D7F-A137-B16BC376D694}"
# How Wine reports the Windows statuses 0xC0000409 (fail-fast) and 1603 (installation failed).
FAIL_FAST_STATUS, INSTALL_FAILURE_STATUS = 9, 1603 & 0xFF
MISSING_RUNTIME = "Could not find the WebView2 Runtime."
# Windows Installer's own keys, which it may leave behind empty.
INSTALLER_KEYS = "HKEY_CURRENT_USER\\Software\\Microsoft\\Installer"
# The package's own key, in the hive of its context.
PACKAGE_KEY = f"{'HKLM' if PER_MACHINE else 'HKCU'}\\Software\\{PUBLISHER}\\{PRODUCT}"


def run(*arguments, timeout=120, text=True):
    done = subprocess.run(arguments, stdin=subprocess.DEVNULL, capture_output=True, text=text,
                          timeout=timeout, check=False)
    if text:
        done.stdout = done.stdout.replace("\r", "")
    return done


def wine(*arguments, timeout=120):
    return run(WINE, *arguments, timeout=timeout)


def inspect(*arguments):
    """What window_inspector reports (key=value lines), or None when the window is not there."""
    done = wine(INSPECTOR, *arguments, timeout=30)
    if done.returncode != 0:
        return None
    return dict(line.split("=", 1) for line in done.stdout.splitlines() if "=" in line)


def press_return(title):
    """The user answers the message box with Return."""
    box = run("xdotool", "search", "--sync", "--onlyvisible", "--name", f"^{title}$",
              timeout=30).stdout.split()[0]
    run("xdotool", "windowfocus", "--sync", box, "key", "Return", timeout=30)


# The packages ---------------------------------------------------------------------------------

def table(msi, name):
    """A table's rows as dicts. msiinfo export starts with the column names, their types, and
    the table's name with its keys."""
    lines = run("msiinfo", "export", msi, name).stdout.splitlines()
    columns = lines[0].split("\t")
    return [dict(zip(columns, line.split("\t"))) for line in lines[3:]]


def check_package(msi, version):
    """Checks the tables of an installer; returns its product code."""
    found = {row["Property"]: row["Value"] for row in table(msi, "Property")}
    for name, expected in (("ProductName", PRODUCT), ("Manufacturer", PUBLISHER),
                           ("ProductVersion", version), ("UpgradeCode", UPGRADE_CODE)):
        check(found.get(name) == expected,
              f"{msi}: {name} is {found.get(name)!r}, not {expected!r}")
    # Per user: ALLUSERS unset, and the summary's word count says that no elevation is needed
    # (bit 3; msiinfo shows the word count as "Source").
    check("ALLUSERS" not in found, f"{msi}: ALLUSERS is {found.get('ALLUSERS')!r}")
    word_count = re.search(r"^Source: (\d+)", run("msiinfo", "suminfo", msi).stdout, re.M)
    check(word_count and int(word_count.group(1)) & 8, f"{msi}: the package asks for elevation")

    for name, expected in (("ARPHELPLINK", APP_URL), ("ARPURLINFOABOUT", APP_URL),
                           ("ARPNOMODIFY", "1")):
        check(found.get(name) == expected,
              f"{msi}: {name} is {found.get(name)!r}, not {expected!r}")

    icon = found.get("ARPPRODUCTICON", "")
    icon_data = run("msiinfo", "extract", msi, f"Icon.{icon}", text=False).stdout
    check(icon and icon_data == Path(ICON).read_bytes(),
          f"{msi}: the Installed apps icon {icon!r} is not icons/icon.ico")

    files = {row["File"]: row["FileName"] for row in table(msi, "File")}
    shortcuts = table(msi, "Shortcut")
    check(len(shortcuts) == 1, f"{msi}: {len(shortcuts)} shortcuts, expected 1")
    for shortcut in shortcuts:
        target = re.fullmatch(r"\[#(.+)\]", shortcut["Target"])
        check(shortcut["Directory_"] == "ProgramMenuFolder" and shortcut["Name"] == PRODUCT
              and target is not None and files.get(target.group(1)) == "vantrel-desktop.exe"
              and shortcut["Icon_"] == icon and shortcut["Description"] == PRODUCT,
              f"{msi}: the shortcut is not {PRODUCT!r} in the Start menu, to the program, with "
              f"its icon and the description {PRODUCT!r}: {shortcut}")
    return found.get("ProductCode")


def shortcut_fields(path):
    """Target, working folder and icon of a shell link (.lnk, [MS-SHLLINK])."""
    data = path.read_bytes()
    flags = struct.unpack_from("<I", data, 0x14)[0]
    offset = 0x4C  # after the header
    if flags & 0x01:  # HasLinkTargetIDList
        offset += 2 + struct.unpack_from("<H", data, offset)[0]
    fields = {}
    if flags & 0x02:  # HasLinkInfo, with the target's local path as a NUL-terminated ANSI string
        info_size, _, info_flags, _, base_path = struct.unpack_from("<5I", data, offset)
        if info_flags & 0x01:
            start = offset + base_path
            fields["target"] = data[start:data.index(b"\0", start)].decode("latin-1")
        offset += info_size
    # The optional strings follow in this order, each a character count and the characters.
    wide = flags & 0x80
    for name, flag in (("description", 0x04), ("relative_path", 0x08), ("working_dir", 0x10),
                       ("arguments", 0x20), ("icon", 0x40)):
        if flags & flag:
            size = struct.unpack_from("<H", data, offset)[0] * (2 if wide else 1)
            # Wine counts a terminating NUL too.
            fields[name] = data[offset + 2:offset + 2 + size].decode(
                "utf-16-le" if wide else "latin-1").rstrip("\0")
            offset += 2 + size
    return fields


# The prefix -----------------------------------------------------------------------------------

class Prefix:
    """The Wine prefix the test installs into, and what it shows of an installation."""

    def __init__(self, work):
        self.drive = Path(os.environ["WINEPREFIX"]) / "drive_c"
        self.registry_file = work / "hkcu.reg"
        self.local = self.unix(self.variable("LOCALAPPDATA"))
        roaming = self.unix(self.variable("APPDATA"))
        if PER_MACHINE:
            self.install_folder_windows = self.variable("ProgramFiles") + "\\" + PRODUCT
            menu = self.unix(self.variable("ProgramData")) / "Microsoft/Windows/Start Menu/Programs"
        else:
            self.install_folder_windows = self.variable("LOCALAPPDATA") + "\\Programs\\" + PRODUCT
            menu = roaming / "Microsoft/Windows/Start Menu/Programs"
        self.install_folder = self.unix(self.install_folder_windows)
        self.program = self.install_folder / "vantrel-desktop.exe"
        self.shortcut = menu / f"{PRODUCT}.lnk"
        self.profile = self.local / IDENTIFIER
        # Windows Installer's own folders: its cache of packages and of their icons.
        self.installer_folders = (self.drive / "windows/Installer", roaming / "Microsoft/Installer")

    @staticmethod
    def variable(name):
        return wine("cmd", "/c", "echo", f"%{name}%").stdout.strip()

    @staticmethod
    def unix(windows_path):
        # winepath answers through the prefix's dosdevices links.
        return Path(wine("winepath", "-u", windows_path).stdout.strip()).resolve()

    def files(self):
        """Every file and folder of drive C: outside Windows' own folder."""
        return {path for path in self.drive.rglob("*")
                if path.relative_to(self.drive).parts[0] != "windows"}

    def changes(self, before):
        """The files and folders added and removed since `before`, apart from the profile and
        Windows Installer's own."""
        def ours(path):
            return not any(path == folder or folder in path.parents
                           for folder in (self.profile, *self.installer_folders))
        now = self.files()
        return {p for p in now - before if ours(p)}, {p for p in before - now if ours(p)}

    def user_keys(self):
        wine("reg", "export", "HKCU", str(self.registry_file), "/y")
        text = self.registry_file.read_bytes().decode("utf-16")
        return set(re.findall(r"^\[(.+)\]$", text, re.M))

    def installed_products(self):
        """The Installed apps list: (product code, name) of each entry, read where Installed apps
        (and Wine's uninstaller --list) reads it: the Uninstall keys' entries that have a name and
        are not system components. Read with reg, a console program: the uninstaller, a windowed
        one, now and then hangs at start under Wine on a busy machine."""
        products = []
        for hive in ("HKLM", "HKCU"):
            done = wine("reg", "query",
                        f"{hive}\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", "/s")
            for block in done.stdout.split("\n\n"):
                key = re.match(r"^\S+\\Uninstall\\(.+)$", block.strip(), re.M)
                values = dict(re.findall(r"^[ \t]+(\w+)[ \t]+REG_\w+[ \t]*(.*)$", block, re.M))
                if key and values.get("DisplayName") and values.get("SystemComponent") != "0x1":
                    products.append((key.group(1), values["DisplayName"]))
        return products

    def package_key(self):
        """The package's own values, or None without its key."""
        done = wine("reg", "query", PACKAGE_KEY)
        if done.returncode != 0:
            return None
        return dict(re.findall(r"^[ \t]+(\w+)[ \t]+REG_\w+[ \t]*(.*)$", done.stdout, re.M))

    def product_icon(self):
        """The icon file that Installed apps shows for the product (its advertised ProductIcon,
        which Windows Installer keeps per user in HKCU, per machine in HKLM)."""
        for root in ("HKCU\\Software\\Microsoft\\Installer\\Products",
                     "HKLM\\Software\\Classes\\Installer\\Products"):
            for block in wine("reg", "query", root, "/s").stdout.split("\n\n"):
                values = dict(re.findall(r"^[ \t]+(\w+)[ \t]+REG_\w+[ \t]*(.*)$", block, re.M))
                if values.get("ProductName") == PRODUCT and values.get("ProductIcon"):
                    return self.unix(values["ProductIcon"])
        return None

    def uninstall_entry(self, product_code):
        """The Installed apps entry's values; Windows keeps a per-user one in HKCU, Wine in HKLM."""
        for hive in ("HKCU", "HKLM"):
            done = wine("reg", "query", f"{hive}\\Software\\Microsoft\\Windows\\CurrentVersion"
                        f"\\Uninstall\\{product_code}")
            if done.returncode == 0:
                return dict(re.findall(r"^[ \t]+(\w+)[ \t]+REG_\w+[ \t]*(.*)$", done.stdout,
                                       re.M))
        return {}


def check_installed(prefix, files_before, product_code, version):
    """The program, its shortcut and its Installed apps entry, and nothing else; returns the
    shortcut's target."""
    added, removed = prefix.changes(files_before)
    # The folder above, unless another program made it before.
    expected = {prefix.install_folder.parent, prefix.install_folder, prefix.program,
                prefix.shortcut} - files_before
    check(added == expected and not removed,
          f"{version}: installing added {sorted(map(str, added - expected))}, left out "
          f"{sorted(map(str, expected - added))} and removed {sorted(map(str, removed))}")
    check(prefix.program.is_file() and prefix.program.read_bytes() == Path(PROGRAM).read_bytes(),
          f"{version}: {prefix.program} is not the program")

    target = None
    if check(prefix.shortcut.is_file(), f"{version}: no shortcut {prefix.shortcut}"):
        fields = shortcut_fields(prefix.shortcut)
        target = fields.get("target", "")
        check(prefix.unix(target).is_file() and prefix.unix(target).samefile(prefix.program),
              f"{version}: the shortcut starts {target}")
        check(prefix.unix(fields.get("working_dir", "")) == prefix.install_folder,
              f"{version}: the shortcut starts in {fields.get('working_dir')}")
        icon = prefix.unix(fields.get("icon", ""))
        check(icon.is_file() and icon.read_bytes() == Path(ICON).read_bytes(),
              f"{version}: the shortcut's icon {fields.get('icon')} is not icons/icon.ico")

    products = prefix.installed_products()
    check(products == [(product_code, PRODUCT)],
          f"{version}: Installed apps lists {products}, expected {product_code} {PRODUCT}")
    entry = prefix.uninstall_entry(product_code)
    size_kib = (Path(PROGRAM).stat().st_size + 1023) // 1024
    for name, value in (("DisplayName", PRODUCT), ("Publisher", PUBLISHER),
                        ("DisplayVersion", version), ("HelpLink", APP_URL),
                        ("URLInfoAbout", APP_URL), ("Contact", PUBLISHER),
                        # The size in KiB (ARPSIZE). Windows computes EstimatedSize itself from
                        # the package's costing; Wine's Windows Installer writes 0 there always.
                        ("Size", str(size_kib)),
                        ("InstallLocation", prefix.install_folder_windows + "\\"),
                        # No Modify: the package has no user interface; Repair and Remove stay.
                        ("NoModify", "0x1")):
        check(entry.get(name) == value,
              f"{version}: the Installed apps entry has {name} {entry.get(name)!r}, not {value!r}")
    for name in ("NoRepair", "NoRemove"):
        check(entry.get(name, "0x0") == "0x0", f"{version}: the Installed apps entry has {name}")
    check(entry.get("UninstallString"), f"{version}: the Installed apps entry has no UninstallString")
    icon = prefix.product_icon()
    check(icon is not None and icon.is_file() and icon.read_bytes() == Path(ICON).read_bytes(),
          f"{version}: the Installed apps icon {icon} is not icons/icon.ico")
    values = prefix.package_key()
    expected_values = {"Program"} if PER_MACHINE else {"Program", "UserProgramsFolder"}
    check(values is not None and set(values) == expected_values,
          f"{version}: {PACKAGE_KEY} holds {values}, not {sorted(expected_values)}")
    return target


def check_program_starts(work, target):
    """The program started as the shortcut names it: its window, then the missing-runtime box,
    which ends it through fail-fast."""
    with open(work / "stderr.txt", "wb") as stderr, started(
            [WINE, target], stdout=subprocess.DEVNULL, stderr=stderr) as program:
        window = wait_until("the program's window", lambda: inspect("main"))
        check(window.get("title") == PRODUCT, f"the window's title is {window.get('title')!r}")
        box = wait_until("the missing-runtime box", lambda: inspect("error"))
        check(box.get("text", "").startswith(MISSING_RUNTIME), f"the box says {box.get('text')!r}")
        press_return("Error")
        status = program.wait(timeout=30)
        check(status == FAIL_FAST_STATUS, f"the program ended with {status}, not fail-fast")
    report = (work / "stderr.txt").read_bytes().decode("utf-8", "replace")
    check("no WebView2 runtime is available" in report, f"no fatal report, only {report!r}")


def check_downgrade_refused(prefix, msi, installed_code):
    """The older installer, run with its user interface, says why it refuses and changes
    nothing."""
    with started([WINE, "msiexec", "/i", msi, *CONTEXT], stdout=subprocess.DEVNULL,
                 stderr=subprocess.DEVNULL) as installer:
        # Wine's title for a launch condition's message; Windows shows the product's name.
        box = wait_until("the installer's message", lambda: inspect("error", "Install Failed"))
        expected = f"A newer version of {PRODUCT} is already installed."
        check(box.get("text", "").startswith(expected), f"the installer says {box.get('text')!r}")
        press_return("Install Failed")
        status = installer.wait(timeout=60)
        check(status == INSTALL_FAILURE_STATUS, f"the older installer ended with {status}")
    products = prefix.installed_products()
    check(products == [(installed_code, PRODUCT)] and prefix.program.is_file(),
          f"after the refused downgrade Installed apps lists {products}")


def scenario(work):
    product_code = check_package(MSI, VERSION)
    next_code = check_package(NEXT_MSI, NEXT_VERSION)
    check(product_code != next_code, "the two versions have the same product code")

    prefix = Prefix(work)
    files_before, keys_before = prefix.files(), prefix.user_keys()

    done = wine("msiexec", "/i", MSI, *CONTEXT, "/qn")
    if not check(done.returncode == 0,
                 f"msiexec /i {MSI} {' '.join(CONTEXT)} /qn ended with {done.returncode}"):
        return
    target = check_installed(prefix, files_before, product_code, VERSION)
    if target:
        check_program_starts(work, target)

    # The user's sign-in, as the web view keeps it.
    cookies = prefix.profile / "EBWebView/Default/Network/Cookies"
    cookies.parent.mkdir(parents=True)
    cookies.write_bytes(b"the user's session")

    done = wine("msiexec", "/i", NEXT_MSI, *CONTEXT, "/qn")
    if not check(done.returncode == 0,
                 f"msiexec /i {NEXT_MSI} {' '.join(CONTEXT)} /qn ended with {done.returncode}"):
        return
    check_installed(prefix, files_before, next_code, NEXT_VERSION)
    check_downgrade_refused(prefix, MSI, next_code)

    done = wine("msiexec", "/x", next_code, "/qn")
    check(done.returncode == 0, f"msiexec /x {next_code} /qn ended with {done.returncode}")
    added, removed = prefix.changes(files_before)
    check(not added and not removed, f"uninstalling left {sorted(map(str, added))} and removed "
          f"{sorted(map(str, removed))}")
    leftovers = [p for folder in prefix.installer_folders for p in folder.rglob("*") if p.is_file()]
    check(not leftovers, f"Windows Installer kept {leftovers}")
    keys = {key for key in prefix.user_keys() ^ keys_before if not key.startswith(INSTALLER_KEYS)}
    check(not keys, f"uninstalling left or removed the keys {sorted(keys)}")
    check(prefix.installed_products() == [], "Installed apps still lists the program")
    check(prefix.package_key() is None, f"uninstalling left {PACKAGE_KEY}")
    check(cookies.is_file() and cookies.read_bytes() == b"the user's session",
          "the web view's profile did not survive")


def main():
    work = Path(tempfile.mkdtemp(prefix="vantrel-msi-"))
    home = work / "home"
    home.mkdir()
    # A prefix and a home of its own; no menu entries written for the Linux desktop.
    os.environ.update(WINEPREFIX=str(work / "prefix"), HOME=str(home),
                      XDG_CONFIG_HOME=str(home / ".config"),
                      XDG_DATA_HOME=str(home / ".local/share"),
                      XDG_CACHE_HOME=str(home / ".cache"), WINEDEBUG="-all",
                      WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
    state = work / "state"
    try:
        setup = run(str(HERE / "wine_setup.sh"), str(state), timeout=180)
        if setup.returncode != 0:
            raise AssertionError(f"wine_setup.sh failed: {setup.stdout}{setup.stderr}")
        os.environ["DISPLAY"] = ":" + (state / "display").read_text().strip()
        scenario(work)
    except (AssertionError, subprocess.TimeoutExpired) as error:
        # Where the scenario stopped: the test's own lines.
        where = [f"{frame.name} line {frame.lineno}"
                 for frame in traceback.extract_tb(error.__traceback__)
                 if frame.filename == __file__]
        check(False, f"{error} (in {', '.join(where)})")
    finally:
        run(str(HERE / "wine_stop.sh"), str(state))
        shutil.rmtree(work, ignore_errors=True)
    return finish(f"{MODE}: installed, started, upgraded, refused the downgrade and uninstalled "
                  "as expected")


if __name__ == "__main__":
    sys.exit(main())
