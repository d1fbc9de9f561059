#!/usr/bin/python3
"""Checks the executable's header and resource section field by field, that it imports system DLLs
of Windows Vista only and none of their newer functions, and that it stays within its size.

Usage: pe_resources_test.py [--signed] <vantrel-desktop.exe> <icon.ico>
With --signed, the program as packaging/windows/sign.sh signed it: the same but for the signature's
fields, an Authenticode signature in the certificate table and the header checksum that the signing
tool computes.
Every mismatch is reported; the exit status is 1 when there is any.
"""
import os
import struct
import sys

import pefile

failures = []


def expect(what, actual, expected):
    if actual != expected:
        failures.append(f"{what}: expected {expected!r}, got {actual!r}")


def check_header(pe, signed):
    header, optional = pe.FILE_HEADER, pe.OPTIONAL_HEADER
    certificates = optional.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_SECURITY"]]
    for what, actual, expected in [
        ("machine", header.Machine, 0x8664),
        ("file characteristics", header.Characteristics, 0x0022),
        ("time stamp", header.TimeDateStamp, 0),
        ("subsystem", optional.Subsystem, 2),
        ("OS version", (optional.MajorOperatingSystemVersion,
                        optional.MinorOperatingSystemVersion), (6, 0)),
        ("subsystem version", (optional.MajorSubsystemVersion,
                               optional.MinorSubsystemVersion), (6, 0)),
        ("DLL characteristics", optional.DllCharacteristics, 0x8160),
        ("stack reserve", optional.SizeOfStackReserve, 0x100000),
        ("stack commit", optional.SizeOfStackCommit, 0x1000),
        ("heap reserve", optional.SizeOfHeapReserve, 0x100000),
    ] + ([
        ("checksum", optional.CheckSum, pe.generate_checksum()),
        ("certificate table present", certificates.Size > 0, True),
    ] if signed else [
        ("checksum", optional.CheckSum, 0),
        ("certificate table size", certificates.Size, 0),
    ]):
        expect(what, actual, expected)
    debug = [(entry.struct.Type, getattr(entry.entry, "PdbFileName", None))
             for entry in getattr(pe, "DIRECTORY_ENTRY_DEBUG", [])]
    codeview = [name for kind, name in debug if kind == 2]
    expect("CodeView entries", codeview, [b"vantrel_desktop.pdb\x00"])


# Libraries of Windows itself that the program may import, all present in Windows Vista (6.0),
# the version the header names. The WebView2 loader is linked into the program: the executable
# runs without any file beside it.
SYSTEM_DLLS = {"advapi32.dll", "comctl32.dll", "dwmapi.dll", "gdi32.dll", "kernel32.dll",
               "msvcrt.dll", "normaliz.dll", "ole32.dll", "oleaut32.dll", "shell32.dll",
               "shlwapi.dll", "user32.dll", "uxtheme.dll", "version.dll"}

# Functions of those libraries that arrived after Windows Vista and that a program like this one
# reaches for (DPI, thread names, newer waits and clocks). Imported, they make the loader refuse the
# executable on an older Windows before any of its code runs, missing-runtime box included: the
# program looks them up at run time instead.
NEWER_THAN_VISTA = {
    "user32.dll": {
        "SetProcessDpiAwarenessContext", "GetDpiForWindow", "AdjustWindowRectExForDpi",
        "GetSystemMetricsForDpi", "SystemParametersInfoForDpi", "GetDpiForSystem",
        "SetThreadDpiAwarenessContext", "GetThreadDpiAwarenessContext",
        "GetWindowDpiAwarenessContext", "AreDpiAwarenessContextsEqual",
        "GetAwarenessFromDpiAwarenessContext", "EnableNonClientDpiScaling",
        "LogicalToPhysicalPointForPerMonitorDPI", "PhysicalToLogicalPointForPerMonitorDPI",
        "ChangeWindowMessageFilterEx", "SetWindowDisplayAffinity", "RegisterTouchWindow",
        "GetDisplayConfigBufferSizes", "QueryDisplayConfig", "IsWindowArranged",
        "SetDisplayAutoRotationPreferences", "GetPointerType", "EnableMouseInPointer",
    },
    "kernel32.dll": {
        "SetThreadDescription", "GetThreadDescription", "GetCurrentThreadStackLimits",
        "SetDefaultDllDirectories", "AddDllDirectory", "RemoveDllDirectory",
        "GetSystemTimePreciseAsFileTime", "CreateFile2", "WaitOnAddress", "WakeByAddressSingle",
        "WakeByAddressAll", "GetCurrentPackageFullName", "GetCurrentPackageId",
        "InitializeSynchronizationBarrier", "GetLogicalProcessorInformationEx",
        "SetThreadGroupAffinity", "GetActiveProcessorCount", "PowerCreateRequest",
        "CreateRemoteThreadEx", "SetThreadInformation", "GetProcessMitigationPolicy",
        "SetProcessMitigationPolicy",
    },
    "advapi32.dll": {"EventSetInformation"},
    "dwmapi.dll": {"DwmSetIconicThumbnail", "DwmInvalidateIconicBitmaps"},
    "shell32.dll": {"SHGetPropertyStoreForWindow", "SetCurrentProcessExplicitAppUserModelID"},
    "ole32.dll": {"CoGetApartmentType"},
    "comctl32.dll": {"TaskDialogIndirect", "TaskDialog"},  # comctl32 6 only: loads fail without
}


def check_imports(pe):
    entries = (getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])
               + getattr(pe, "DIRECTORY_ENTRY_DELAY_IMPORT", []))
    imported = [entry.dll.decode("ascii").lower() for entry in entries]
    expect("WebView2Loader.dll imported", "webview2loader.dll" in imported, False)
    expect("imports beyond the system DLLs of Windows Vista",
           sorted(name for name in imported if name not in SYSTEM_DLLS), [])
    newer = sorted(f"{entry.dll.decode('ascii').lower()}!{function.name.decode('ascii')}"
                   for entry in entries for function in entry.imports
                   if function.name is not None and function.name.decode("ascii")
                   in NEWER_THAN_VISTA.get(entry.dll.decode("ascii").lower(), set()))
    expect("imported functions newer than Windows Vista", newer, [])


def resources(pe):
    """{(type, id, language): bytes}"""
    found = {}
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for name in kind.directory.entries:
            for language in name.directory.entries:
                data = language.data.struct
                found[(kind.id, name.id, language.id)] = pe.get_data(data.OffsetToData, data.Size)
    return found


def utf16z(data, offset):
    end = offset
    while data[end:end + 2] != b"\0\0":
        end += 2
    return data[offset:end].decode("utf-16-le"), end + 2


def align4(offset):
    return (offset + 3) & ~3


def parse_version_block(data, offset=0):
    """One VS_VERSIONINFO-style node: (key, value bytes, children)."""
    length, value_length, kind = struct.unpack_from("<HHH", data, offset)
    key, position = utf16z(data, offset + 6)
    position = align4(position)
    value_bytes = value_length * 2 if kind == 1 else value_length
    value = data[position:position + value_bytes]
    position = align4(position + value_bytes)
    children = []
    while position < offset + length:
        child, child_length = parse_version_block(data, position)
        children.append(child)
        position = align4(position + child_length)
    return (key, value, children), length


def check_resources(pe, icon_file):
    found = resources(pe)
    expect("resources (type, id, language) and sizes",
           sorted((key, len(value)) for key, value in found.items()),
           [((3, 1, 1033), 41064), ((14, 32512, 1033), 20), ((16, 1, 1033), 552),
            ((24, 1, 1033), 334)])

    group = found.get((14, 32512, 1033), b"")
    if len(group) == 20:
        expect("icon group header", struct.unpack_from("<HHH", group, 0), (0, 1, 1))
        expect("icon group entry", struct.unpack_from("<BBBBHHIH", group, 6),
               (0, 0, 16, 0, 1, 4, 41064, 1))

    image = found.get((3, 1, 1033), b"")
    with open(icon_file, "rb") as ico:
        ico_bytes = ico.read()
    _, _, _, _, _, _, size, offset = struct.unpack_from("<BBBBHHII", ico_bytes, 6)
    expect("icon image is the icon file's image", image == ico_bytes[offset:offset + size], True)
    if len(image) >= 104:
        expect("icon BITMAPINFOHEADER", struct.unpack_from("<IiiHHIIiiII", image, 0),
               (40, 256, 512, 1, 4, 0, 40960, 0, 0, 0, 0))
        palette = [tuple(image[40 + 4 * i:44 + 4 * i]) for i in range(16)]
        standard = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128),
                    (128, 0, 128), (0, 128, 128), (128, 128, 128), (192, 192, 192), (255, 0, 0),
                    (0, 255, 0), (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255),
                    (255, 255, 255)]
        expect("icon palette (blue, green, red, 0)", palette,
               [(b, g, r, 0) for r, g, b in standard])
        expect("icon mask all zero", set(image[104 + 32768:]), {0})

    version = found.get((16, 1, 1033), b"")
    if version:
        (key, fixed, children), length = parse_version_block(version)
        expect("version block key", key, "VS_VERSION_INFO")
        expect("version block length", length, 552)
        expect("VS_FIXEDFILEINFO", struct.unpack_from("<13I", fixed),
               (0xFEEF04BD, 0x00010000, 0x00010000, 0, 0x00010000, 0, 0x3F, 0, 0x00040004, 1, 0,
                0, 0))
        by_key = {child[0]: child for child in children}
        expect("version children", [child[0] for child in children],
               ["StringFileInfo", "VarFileInfo"])
        tables = by_key.get("StringFileInfo", ("", b"", []))[2]
        expect("string tables", [table[0] for table in tables], ["000004b0"])
        if tables:
            strings = [(entry[0], entry[1].decode("utf-16-le").rstrip("\0"))
                       for entry in tables[0][2]]
            expect("string keys", [name for name, _ in strings],
                   ["CompanyName", "FileDescription", "FileVersion", "LegalCopyright",
                    "ProductName", "ProductVersion"])
            values = dict(strings)
            for name, value in [("CompanyName", "Vantrel"), ("FileDescription", "Vantrel"),
                                ("FileVersion", "1.0.0"), ("ProductName", "Vantrel"),
                                ("ProductVersion", "1.0.0")]:
                expect(name, values.get(name), value)
            expect("LegalCopyright names 2026", "2026" in values.get("LegalCopyright", ""), True)
        variables = by_key.get("VarFileInfo", ("", b"", []))[2]
        expect("Translation", [(entry[0], entry[1]) for entry in variables],
               [("Translation", struct.pack("<HH", 0x0000, 0x04B0))])

    manifest = found.get((24, 1, 1033), b"")
    expect("manifest", manifest.decode("ascii", "replace"),
           ' <assembly xmlns="urn:schemas-microsoft-com:asm.v1"  manifestVersion="1.0">'
           '  <dependency>  <dependentAssembly>  <assemblyIdentity type="win32"'
           '  name="Microsoft.Windows.Common-Controls"  version="6.0.0.0"'
           '  processorArchitecture="*"  publicKeyToken="6595b64144ccf1df"  language="*"  />'
           '  </dependentAssembly>  </dependency>  </assembly> ')


# The stripped executable's budget.
MAX_FILE_BYTES = 409_600


def main():
    arguments = sys.argv[1:]
    signed = arguments[:1] == ["--signed"]
    program, icon = arguments[1:] if signed else arguments
    # The budget is the unsigned program's; a signature adds its certificates.
    size = os.path.getsize(program)
    if not signed and size > MAX_FILE_BYTES:
        failures.append(f"file size: {size} bytes, more than the {MAX_FILE_BYTES} allowed")
    pe = pefile.PE(program)
    check_header(pe, signed)
    check_imports(pe)
    check_resources(pe, icon)
    for failure in failures:
        print("FAILED:", failure)
    print("checked", program, "-", "ok" if not failures else f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
