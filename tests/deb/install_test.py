#!/usr/bin/env python3
"""The Debian package on this machine, as a user installs, starts and removes it.

apt-get installs the package file (dpkg, with apt bringing what Depends names); the program starts
by its name on its own Xvfb screen, with a home and XDG folders of its own, in a network namespace
of its own (it loads the real application address, which must not be reached from a test); its
window maps titled with the product's name, with the icon set and the window class that the menu
entry names; closing it ends the program with status 0. dpkg --purge then removes the package, and
nothing of it is left. Needs root, or sudo without a password.

Usage: install_test.py <package.deb> <package name> <product name>
"""
import io
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
from pathlib import Path

from Xlib import X, display as xdisplay, protocol

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from checking import check, finish, started, wait_until  # noqa: E402

DEB, PACKAGE, PRODUCT = sys.argv[1:4]
SUDO = [] if os.geteuid() == 0 else ["sudo", "--non-interactive"]
# Caches that the triggers of other packages rebuild when icons or menu entries change.
CACHES = {"icon-theme.cache", "mimeinfo.cache"}


def run(*arguments, root=False, env=None, timeout=300):
    command = [*SUDO, *arguments] if root else list(arguments)
    return subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          env=env, timeout=timeout, check=False)


def status():
    done = run("dpkg-query", "--show", "--showformat=${db:Status-Status} ${Version}", PACKAGE)
    return done.stdout.strip() if done.returncode == 0 else "unknown"


def packaged_paths():
    """The files and folders that the package holds: {absolute path: whether it is a folder}."""
    tar = subprocess.run(["dpkg-deb", "--fsys-tarfile", DEB], capture_output=True, check=True)
    with tarfile.open(fileobj=io.BytesIO(tar.stdout)) as tree:
        return {Path("/", member.name).resolve(): member.isdir() for member in tree.getmembers()}


def listing(folders):
    """The names in each folder, but the caches that other packages' triggers rebuild."""
    return {folder: sorted(name for name in os.listdir(folder) if name not in CACHES)
            for folder in folders if folder.is_dir()}


# The window ---------------------------------------------------------------------------------

def xprop(env, window, *properties):
    return run("xprop", "-id", str(window), *properties, env=env).stdout


def icon_argb(env, window):
    """The largest image of the window's _NET_WM_ICON: (width, height, ARGB values)."""
    # xprop shows 250,000 bytes of a property unless told otherwise; a 256 x 256 image has more.
    value = xprop(env, window, "-len", "4194304", "-notype", "32c", "_NET_WM_ICON")
    numbers = [int(n) for n in re.findall(r"\d+", value.partition("=")[2])]
    best = (0, 0, [])
    while len(numbers) >= 2:
        width, height = numbers[:2]
        if width * height > best[0] * best[1]:
            best = (width, height, numbers[2:2 + width * height])
        numbers = numbers[2 + width * height:]
    return best


def png_argb(path):
    """A PNG's pixels as ARGB values, as _NET_WM_ICON holds them."""
    rgba = subprocess.run(["convert", str(path), "-depth", "8", "RGBA:-"], capture_output=True,
                          check=True).stdout
    return [rgba[i + 3] << 24 | rgba[i] << 16 | rgba[i + 1] << 8 | rgba[i + 2]
            for i in range(0, len(rgba), 4)]


def request_close(display_name, window):
    """Asks the window to close as a window manager does: WM_DELETE_WINDOW."""
    connection = xdisplay.Display(display_name)
    try:
        target = connection.create_resource_object("window", window)
        event = protocol.event.ClientMessage(
            window=target, client_type=connection.intern_atom("WM_PROTOCOLS"),
            data=(32, [connection.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
        target.send_event(event, event_mask=X.NoEventMask)
        # A round trip: with a flush alone, closing the connection right after lost the event
        # now and then.
        connection.sync()
    finally:
        connection.close()


def desktop_entry_value(key):
    entry = Path(f"/usr/share/applications/{PACKAGE}.desktop").read_text()
    match = re.search(rf"^{key}=(.*)$", entry, re.M)
    return match.group(1) if match else None


def check_window(env, window, program):
    properties = xprop(env, window, "_NET_WM_PID", "WM_CLASS", "_NET_WM_NAME")
    check(f"_NET_WM_PID(CARDINAL) = {program.pid}" in properties,
          f"the window is not the program's: {properties}")
    check(f'_NET_WM_NAME(UTF8_STRING) = "{PRODUCT}"' in properties,
          f"the window's title is not {PRODUCT!r}: {properties}")
    # Desktops match the menu entry to the window by this class.
    window_class = re.search(r'WM_CLASS\(STRING\) = "[^"]*", "([^"]*)"', properties)
    check(window_class and window_class.group(1) == desktop_entry_value("StartupWMClass"),
          f"the window's class is not the menu entry's StartupWMClass: {properties}")
    check("Map State: IsViewable" in run("xwininfo", "-id", str(window), env=env).stdout,
          "the window is not mapped")
    width, height, pixels = icon_argb(env, window)
    theme_icon = Path(f"/usr/share/icons/hicolor/{width}x{height}/apps/{PACKAGE}.png")
    check(width > 0 and theme_icon.is_file() and pixels == png_argb(theme_icon),
          f"the window's icon ({width} x {height}) is not the installed {theme_icon}")


def check_program(work):
    """Starts the installed program by its name, looks at its window and closes it."""
    home, runtime = work / "home", work / "runtime"
    for folder in (home / ".config", home / ".local/share", home / ".cache", runtime):
        folder.mkdir(mode=0o700, parents=True)
    read_end, write_end = os.pipe()
    with started(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1080x24",
                  "-nolisten", "tcp"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                 stderr=subprocess.DEVNULL):
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            display_name = ":" + pipe.readline().strip()
        env = {"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8", "DISPLAY": display_name,
               "HOME": str(home), "XDG_CONFIG_HOME": str(home / ".config"),
               "XDG_DATA_HOME": str(home / ".local/share"), "XDG_CACHE_HOME": str(home / ".cache"),
               "XDG_RUNTIME_DIR": str(runtime), "GIO_USE_VFS": "local", "NO_AT_BRIDGE": "1"}
        # Root makes the namespace itself; anyone else maps to root in a user namespace for it.
        isolate = ["unshare", "--net"] if os.geteuid() == 0 else ["unshare", "--map-root-user",
                                                                  "--net"]
        stderr_path = work / "stderr.txt"
        report = lambda: stderr_path.read_text(errors="replace")

        def window():
            if program.poll() is not None:
                raise AssertionError(f"the program ended with status {program.returncode} "
                                     f"before its window appeared: {report()}")
            found = run("xdotool", "search", "--onlyvisible", "--name", f"^{PRODUCT}$", env=env)
            return found.stdout.split()[:1]

        with open(stderr_path, "wb") as stderr, started(
                [*isolate, PACKAGE], env=env, stdout=subprocess.DEVNULL, stderr=stderr) as program:
            try:
                found = int(wait_until("the program's window", window, timeout=60)[0])
            except AssertionError as error:
                raise AssertionError(f"{error}; the program wrote: {report()}") from None
            check_window(env, found, program)
            request_close(display_name, found)
            try:
                code = program.wait(timeout=30)
            except subprocess.TimeoutExpired:
                code = "none: it still runs 30 s later"
            check(code == 0, f"closed, the program ended with status {code}: {report()}")


def main():
    if SUDO and run("sudo", "--non-interactive", "true").returncode != 0:
        sys.exit("installing a package needs root, or sudo without a password")
    if not status().startswith(("unknown", "not-installed")):
        sys.exit(f"{PACKAGE} is installed on this machine ({status()}); the test would remove it")
    paths = packaged_paths()
    # Folders the package shares with others, as they are before it comes.
    shared = {path for path in set(paths) | {path.parent for path in paths} if path.is_dir()}
    before = listing(shared)
    version = run("dpkg-deb", "--field", DEB, "Version").stdout.strip()

    work = Path(tempfile.mkdtemp(prefix="vantrel-deb-"))
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    try:
        done = run("apt-get", "install", "--yes", "--no-install-recommends",
                   str(Path(DEB).resolve()), root=True, env=env)
        if check(done.returncode == 0, f"apt-get install failed: {done.stdout}{done.stderr}"):
            check(status() == f"installed {version}", f"after installing: {status()}")
            missing = [str(path) for path in paths if not path.exists()]
            check(not missing, f"not installed: {missing}")
            check(shutil.which(PACKAGE, path="/usr/bin:/bin") == f"/usr/bin/{PACKAGE}",
                  f"{PACKAGE} is not a command")
            check_program(work)
    except AssertionError as error:
        check(False, str(error))
    finally:
        done = run("dpkg", "--purge", PACKAGE, root=True, env=env)
        check(done.returncode == 0, f"dpkg --purge failed: {done.stdout}{done.stderr}")
        shutil.rmtree(work, ignore_errors=True)

    check(status().startswith(("unknown", "not-installed")), f"after removing: {status()}")
    left = [str(path) for path in paths if path.exists() and path not in shared]
    check(not left, f"left after removal: {left}")
    after = listing(shared)
    changed = {str(folder): sorted(set(names) ^ set(after.get(folder, [])))
               for folder, names in before.items() if names != after.get(folder)}
    check(not changed, f"removal changed shared folders: {changed}")
    return finish(f"{PACKAGE} {version} installed, started, closed and removed")


if __name__ == "__main__":
    sys.exit(main())
