"""The package's build back end (PEP 517), standard library only: `pip install ./python` builds
the wheel with nothing to download, in a virtual environment without network too.

The wheel holds the vantor package as it is in the source folder (its modules, type hints and a
libvantor.so put beside them, if any) and the metadata of pyproject.toml.
"""
import base64
import hashlib
import io
import os
import re
import tarfile
import time
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PACKAGE = "vantor"
SUFFIXES = (".py", ".pyi", ".typed")


def _project():
    with open(os.path.join(ROOT, "pyproject.toml"), encoding="utf-8") as f:
        text = f.read()
    section = text.split("[project]", 1)[1].split("\n[", 1)[0]

    def field(key):
        m = re.search(r'^%s\s*=\s*"([^"]*)"' % key, section, re.M)
        return m.group(1) if m else None
    return {"name": field("name"), "version": field("version"), "summary": field("description"),
            "requires_python": field("requires-python")}


def _files():
    folder = os.path.join(ROOT, PACKAGE)
    for name in sorted(os.listdir(folder)):
        if name.endswith(SUFFIXES) or name.startswith("libvantor.so"):
            yield os.path.join(folder, name), "%s/%s" % (PACKAGE, name)


def _metadata(p):
    with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as f:
        readme = f.read()
    lines = ["Metadata-Version: 2.1", "Name: %s" % p["name"], "Version: %s" % p["version"],
             "Summary: %s" % p["summary"], "Requires-Python: %s" % p["requires_python"],
             "Classifier: Programming Language :: Python :: 3", "Classifier: Operating System :: POSIX :: Linux",
             "Classifier: Topic :: Games/Entertainment", "Description-Content-Type: text/markdown", "", readme]
    return "\n".join(lines)


def _digest(data):
    return "sha256=" + base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()


def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    p = _project()
    info = "%s-%s.dist-info" % (p["name"], p["version"])
    wheel = "%s-%s-py3-none-any.whl" % (p["name"], p["version"])
    entries = [(arcname, open(path, "rb").read()) for path, arcname in _files()]
    entries.append((info + "/METADATA", _metadata(p).encode("utf-8")))
    entries.append((info + "/WHEEL", b"Wheel-Version: 1.0\nGenerator: vantor backend\nRoot-Is-Purelib: true\n"
                                     b"Tag: py3-none-any\n"))
    record = "".join("%s,%s,%d\n" % (name, _digest(data), len(data)) for name, data in entries)
    entries.append((info + "/RECORD", (record + info + "/RECORD,,\n").encode()))
    stamp = time.gmtime(int(os.environ.get("SOURCE_DATE_EPOCH", "315532800")))[:6]
    with zipfile.ZipFile(os.path.join(wheel_directory, wheel), "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries:
            item = zipfile.ZipInfo(name, stamp)
            item.external_attr = 0o644 << 16
            z.writestr(item, data, zipfile.ZIP_DEFLATED)
    return wheel


def build_sdist(sdist_directory, config_settings=None):
    p = _project()
    base = "%s-%s" % (p["name"], p["version"])
    paths = [(path, arc) for path, arc in _files()]
    paths += [(os.path.join(ROOT, n), n) for n in ("pyproject.toml", "README.md", "_build/backend.py")]
    with tarfile.open(os.path.join(sdist_directory, base + ".tar.gz"), "w:gz", format=tarfile.PAX_FORMAT) as t:
        for path, arc in paths:
            t.add(path, arcname="%s/%s" % (base, arc), recursive=False)
        pkg = _metadata(p).encode("utf-8")
        item = tarfile.TarInfo("%s/PKG-INFO" % base)
        item.size = len(pkg)
        t.addfile(item, io.BytesIO(pkg))
    return base + ".tar.gz"
