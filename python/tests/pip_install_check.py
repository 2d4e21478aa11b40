"""`pip install ./python` into a fresh virtual environment, with no package index to reach: the
installed package finds the library and calls it, and ships its type hints."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


class PipInstall(unittest.TestCase):
    def test_install_into_a_fresh_environment(self):
        tmp = tempfile.mkdtemp(prefix="vantor-venv-")
        try:
            env_dir = os.path.join(tmp, "env")
            subprocess.run([sys.executable, "-m", "venv", env_dir], check=True)
            python = os.path.join(env_dir, "bin", "python")
            offline = dict(os.environ, PIP_NO_INDEX="1", PIP_DISABLE_PIP_VERSION_CHECK="1")
            offline.pop("PYTHONPATH", None)
            # from a copy, so no build output lands in the source folder
            source = os.path.join(tmp, "python")
            shutil.copytree(SOURCE, source, ignore=shutil.ignore_patterns("__pycache__", "tests"))
            subprocess.run([python, "-m", "pip", "install", "-q", source], check=True, env=offline, cwd=tmp)
            code = ("import os, vantor; print(vantor.Extra().GetDistance(0, 0, 3, 4)); "
                    "d = os.path.dirname(vantor.__file__); "
                    "print(os.path.exists(os.path.join(d, '__init__.pyi')), os.path.exists(os.path.join(d, 'py.typed')))")
            out = subprocess.run([python, "-c", code], check=True, env=offline, cwd=tmp, capture_output=True,
                                 text=True).stdout.split()
            self.assertEqual(out, ["5.0", "True", "True"])
        finally:
            shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
