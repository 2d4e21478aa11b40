"""Finding the library, and the key codes."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import vantor


class LibraryPath(unittest.TestCase):
    """$VANTOR_LIBRARY first, then beside the package, then the system's library path."""

    def run_python(self, env, package_root):
        code = "import vantor; print(vantor.library_path())"
        env = dict(env, PYTHONPATH=package_root)
        return subprocess.run([sys.executable, "-c", code], env=env, cwd=package_root, capture_output=True,
                              text=True, check=True).stdout.strip()

    def test_search_order(self):
        source = os.path.dirname(os.path.dirname(os.path.abspath(vantor.__file__)))
        with tempfile.TemporaryDirectory() as tmp:
            root = os.path.join(tmp, "site")
            shutil.copytree(os.path.join(source, "vantor"), os.path.join(root, "vantor"))
            env = {k: v for k, v in os.environ.items() if k != "VANTOR_LIBRARY"}
            cases = [
                ("nothing beside the package", None, [], "libvantor.so.1"),
                ("in the package folder", None, ["vantor/libvantor.so"], os.path.join(root, "vantor", "libvantor.so")),
                ("beside the package folder", None, ["libvantor.so"], os.path.join(root, "libvantor.so")),
                ("the variable wins", "/opt/x/libvantor.so", ["vantor/libvantor.so"], "/opt/x/libvantor.so"),
            ]
            for name, variable, files, expected in cases:
                with self.subTest(name):
                    for f in ("vantor/libvantor.so", "libvantor.so"):
                        if os.path.exists(os.path.join(root, f)):
                            os.remove(os.path.join(root, f))
                    for f in files:
                        open(os.path.join(root, f), "wb").close()
                    e = dict(env, VANTOR_LIBRARY=variable) if variable else env
                    self.assertEqual(self.run_python(e, root), expected)

    def test_a_missing_library_is_a_clear_error(self):
        code = "import vantor\ntry:\n    vantor.Extra()\nexcept vantor.VantorError as e:\n    print(e)"
        env = dict(os.environ, VANTOR_LIBRARY="/nonexistent/libvantor.so",
                   PYTHONPATH=os.path.dirname(os.path.dirname(os.path.abspath(vantor.__file__))))
        out = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True).stdout
        self.assertIn("cannot load the Vantor library /nonexistent/libvantor.so", out)


class KeyCodes(unittest.TestCase):
    def test_the_same_numbers_as_the_header(self):
        header = os.path.join(os.environ["KV_SOURCE_DIR"], "engine", "include", "vantor_keys.h")
        with open(header) as f:
            text = f.read()
        keys = re.findall(r"(DIK_\w+) = (0x[0-9A-Fa-f]+)", text)
        pads = re.findall(r"(PAD_\w+) = (\d+)", text)
        self.assertGreater(len(keys), 100)
        self.assertGreater(len(pads), 20)
        for name, value in keys + pads:
            self.assertEqual(getattr(vantor, name), int(value, 0), name)
