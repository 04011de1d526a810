#!/usr/bin/python3
"""The application manifest: encoding, line ends, and its elements, namespaces and
attributes in order.
    tst_manifest.py orbel.manifest"""

import sys
import unittest
import xml.etree.ElementTree as ET

ASM1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPAT = "{urn:schemas-microsoft-com:compatibility.v1}"
WS2005 = "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}"
WS2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"


def os_entry(guid):
    return (COMPAT + "supportedOS", {"Id": guid}, None, [])


EXPECTED = (ASM1 + "assembly", {"manifestVersion": "1.0"}, None, [
    (ASM1 + "assemblyIdentity", {"type": "win32", "name": "com.loom.orbel", "version": "1.0.0.0",
                                 "processorArchitecture": "*"}, None, []),
    (COMPAT + "compatibility", {}, None, [
        (COMPAT + "application", {}, None, [
            os_entry("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"),  # 10 and 11
            os_entry("{1f676c76-80e1-4239-95bb-83d0f6d0da78}"),  # 8.1
            os_entry("{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}"),  # 8
            os_entry("{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"),  # 7
        ]),
    ]),
    (ASM3 + "application", {}, None, [
        (ASM3 + "windowsSettings", {}, None, [
            (WS2005 + "dpiAware", {}, "true", []),
            (WS2016 + "dpiAwareness", {}, "permonitorv2,system", []),
        ]),
    ]),
    (ASM3 + "trustInfo", {}, None, [
        (ASM3 + "security", {}, None, [
            (ASM3 + "requestedPrivileges", {}, None, [
                (ASM3 + "requestedExecutionLevel", {"level": "asInvoker", "uiAccess": "false"}, None, []),
            ]),
        ]),
    ]),
    (ASM1 + "dependency", {}, None, [
        (ASM1 + "dependentAssembly", {}, None, [
            (ASM1 + "assemblyIdentity", {"type": "win32", "name": "Microsoft.Windows.Common-Controls",
                                         "version": "6.0.0.0", "processorArchitecture": "*",
                                         "publicKeyToken": "6595b64144ccf1df", "language": "*"}, None, []),
        ]),
    ]),
])


def tree(e):
    text = e.text.strip() if e.text and e.text.strip() else None
    return (e.tag, dict(e.attrib), text, [tree(c) for c in e])


class Manifest(unittest.TestCase):
    def test_manifest(self):
        with open(sys.argv[1], "rb") as f:
            data = f.read()
        self.assertFalse(data.startswith(b"\xef\xbb\xbf"), "no byte-order mark")
        self.assertNotIn(b"\r", data, "line feeds only")
        self.assertTrue(data.endswith(b">\n"))
        data.decode("utf-8")
        self.assertEqual(data.split(b"\n", 1)[0], b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>')
        self.assertEqual(tree(ET.fromstring(data)), EXPECTED)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
