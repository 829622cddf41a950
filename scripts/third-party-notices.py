#!/usr/bin/env python3
"""Writes resources/licenses/third-party-notices.json: the notices of every
third-party component the application ships or links, each with the copyright
file of the Debian package it comes from and the full texts of the common
licences that file refers to. Reads only this machine's /usr/share/doc and
/usr/share/common-licenses; run it again after a component changes.

Each component names what of the build it covers ("covers"): CMake targets it
is linked through (a trailing "*" matches any suffix) and files outside the
tree that are built into the application (a trailing "/" matches the folder).
The configure step (cmake/ThirdPartyNotices.cmake) refuses a build that links
or embeds anything no component covers.
"""
import json
import pathlib
import re
import subprocess
import sys

DOC = pathlib.Path("/usr/share/doc")
# Licences that a copyright file names only for the component's own
# documentation (Qt's manuals are under the GNU Free Documentation Licence).
# The application ships and links none of that documentation, so their texts
# are left out; the notices themselves still say which files they cover.
DOCUMENTATION_ONLY = {"GFDL", "GFDL-1.2", "GFDL-1.3"}
COMMON = pathlib.Path("/usr/share/common-licenses")

# id, name, licence summary, Debian package, what it covers
COMPONENTS = [
    ("qt-base", "Qt 6",
     "LGPL-3.0 or GPL-2.0 or GPL-3.0", "libqt6core6",
     ["Qt6::Core", "Qt6::Gui", "Qt6::Widgets", "Qt6::Network", "Qt6::DBus", "Qt6::Concurrent",
      "Qt6::OpenGL", "Qt6::OpenGLWidgets", "Qt6::PrintSupport",
      "Qt6::Platform"]),
    ("qt-svg", "Qt SVG", "LGPL-3.0 or GPL-2.0 or GPL-3.0", "libqt6svg6",
     ["Qt6::Svg", "Qt6::SvgWidgets"]),
    ("qt-webchannel", "Qt WebChannel", "LGPL-3.0 or GPL-2.0 or GPL-3.0", "libqt6webchannel6",
     ["Qt6::WebChannel"]),
    ("qt-webengine", "Qt WebEngine and Qt PDF",
     "LGPL-3.0 or GPL-2.0 or GPL-3.0; Chromium: BSD-3-Clause and others", "libqt6webenginecore6",
     ["Qt6::WebEngineCore", "Qt6::WebEngineWidgets", "Qt6::Pdf", "Qt6::PdfWidgets"]),
    ("qcoro", "QCoro", "MIT", "libqcoro6core0", ["QCoro6::*"]),
    ("qtkeychain", "QtKeychain", "BSD-3-Clause", "libqt6keychain1", ["qt6keychain", "Qt6Keychain::*"]),
    ("openssl", "OpenSSL", "Apache-2.0", "libssl3", ["OpenSSL::*"]),
    ("cmark-gfm", "cmark-gfm", "BSD-2-Clause and others",
     "libcmark-gfm0.29.0.gfm.6", ["PkgConfig::CMARK_GFM*"]),
    ("libqrencode", "libqrencode", "LGPL-2.1-or-later", "libqrencode4", ["PkgConfig::QRENCODE"]),
    ("cpp-httplib", "cpp-httplib", "MIT", "libcpp-httplib0.11", ["PkgConfig::HTTPLIB"]),
    ("inter", "Inter", "OFL-1.1", "fonts-inter",
     ["/usr/share/fonts/opentype/inter/"]),
    ("noto-cjk", "Noto CJK fonts", "OFL-1.1", "fonts-noto-cjk", []),
    ("marked", "marked", "MIT", "libjs-marked",
     ["/usr/share/javascript/marked/"]),
]


def version(package):
    try:
        return subprocess.run(["dpkg-query", "-W", "-f=${Version}", package], check=True,
                              capture_output=True, text=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return ""


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    texts = {}
    components = []
    for ident, name, licence, package, covers in COMPONENTS:
        copyright_file = DOC / package / "copyright"
        if not copyright_file.exists():
            sys.exit(f"{copyright_file} is missing: install {package}")
        notice = copyright_file.read_text(encoding="utf-8", errors="replace")
        referred = sorted(set(m.rstrip(".") for m in re.findall(r"common-licenses/([A-Za-z0-9.-]+)", notice)))
        referred = [r for r in referred if (COMMON / r).is_file() and r not in DOCUMENTATION_ONLY]
        for r in referred:
            texts.setdefault(r, (COMMON / r).read_text(encoding="utf-8", errors="replace"))
        components.append({
            "id": ident,
            "name": name,
            "licence": licence,
            "package": package,
            "version": version(package),
            "covers": covers,
            "notice": notice,
            "texts": referred,
        })
    document = {"components": components, "texts": dict(sorted(texts.items()))}
    out = root / "resources" / "licenses" / "third-party-notices.json"
    out.parent.mkdir(parents=True, exist_ok=True)
    out.write_text(json.dumps(document, ensure_ascii=False, indent=1) + "\n", encoding="utf-8")
    print(f"{out}: {len(components)} components, {len(texts)} licence texts, {out.stat().st_size} bytes")


if __name__ == "__main__":
    main()
