"""The Python package over the built library, headless: finding the library, creating the
classes, calling members by name with Python values, in-out arguments, defaults, named arguments
and errors, and a frame drawn on a hidden window."""
import ctypes
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

import vantor
from vantor import _abi


def bmp_pixel(path, x, y):
    with open(path, "rb") as f:
        data = f.read()
    offset, = struct.unpack_from("<I", data, 10)
    width, height = struct.unpack_from("<ii", data, 18)
    step = struct.unpack_from("<H", data, 28)[0] // 8
    row = (width * step + 3) // 4 * 4
    i = offset + (height - 1 - y) * row + x * step
    return data[i + 2], data[i + 1], data[i]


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
            pairs = re.findall(r"(DIK_\w+) = (0x[0-9A-Fa-f]+)", f.read())
        self.assertGreater(len(pairs), 100)
        for name, value in pairs:
            self.assertEqual(getattr(vantor, name), int(value, 16), name)


class LateBinding(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="vantor-py-")
        self.engine = vantor.Engine()
        self.assertTrue(self.engine.Vantor_Start_OnlySound(0, self.folder))
        self.extra = vantor.Extra()

    def tearDown(self):
        self.engine.Vantor_Unload()
        shutil.rmtree(self.folder, ignore_errors=True)

    def test_values_in_and_out(self):
        x = self.extra
        cases = [
            ("float result", x.GetDistance, (0, 0, 3, 4), 5.0),
            ("text in and out", x.GetFileShortName, ("textures\\car.bmp",), "car.bmp"),
            ("text survives a round trip", lambda s: x.EnDeCode(x.EnDeCode(s)), ("Grüße\x00!",), "Grüße\x00!"),
            ("number text is a number", x.GetDistance, ("0", " 0 ", "3e0", 4.0), 5.0),
            ("a record", x.IsPointInRect, (5, 5, vantor.RECT(0, 0, 10, 10)), True),
            ("a record, outside", x.IsPointInRect, (11, 5, vantor.RECT(0, 0, 10, 10)), False),
            ("a property read", self.engine.Version, (), "Vantor Engine v0.9.23"),
            ("case does not matter", x.getfileext, ("A.PNG",), "png"),
        ]
        for name, member, args, expected in cases:
            with self.subTest(name):
                self.assertEqual(member(*args), expected)

    def test_defaults_named_arguments_and_in_out(self):
        x = self.extra
        # The default key; a byte that is no UTF-8 comes back as a surrogate escape, which goes
        # back in as the same byte.
        self.assertEqual(x.EnDeCode("A"), chr(0xDC00 + (ord("A") ^ 0x9D)))
        self.assertEqual(x.EnDeCode(x.EnDeCode("A")), "A")
        self.assertEqual(x.EnDeCode(strOld="A", bcode=1), "@")
        px, py = vantor.Ref(10.0), vantor.Ref(20.0)
        x.GoToAngle(px, py, 90)  # Speed left out: 1
        self.assertAlmostEqual(px.value, 10.0, places=4)
        self.assertAlmostEqual(py.value, 21.0, places=4)
        angle = vantor.Ref(370.0)
        x.WrapAngle(angle)
        self.assertAlmostEqual(angle.value, 10.0, places=4)
        self.engine.DebugMode = True
        self.assertTrue(self.engine.DebugMode())
        self.engine.DebugMode = False
        self.assertFalse(self.engine.DebugMode())

    def test_arrays_and_high_scores(self):
        x = self.extra
        self.assertTrue(x.HighScore_Create("hs.ini", 3, 1))
        self.assertEqual(x.HighScore_NewScore(vantor.Ref(700.0), vantor.Ref("Ann"), vantor.Ref(["", "lvl 4"])), 1)
        self.assertEqual(x.HighScore_GetName(1), "Ann")
        self.assertEqual(x.HighScore_GetValue(1, 1), "lvl 4")
        for name in ("a.txt", "b.txt"):
            open(os.path.join(self.folder, name), "w").close()
        files = x.FilesInFolder()
        self.assertIn("a.txt", files)
        self.assertIn("b.txt", files)

    def test_errors(self):
        x = self.extra
        with self.assertRaises(AttributeError):
            x.NoSuchMember
        with self.assertRaises(TypeError):
            x.GetDistance(0, 0, 3, 4, NoSuchArgument=1)
        cases = [
            ("text that is no number", lambda: x.GetDistance(0, "abc", 3, 4), 2),
            ("a required argument left out", lambda: x.GetDistance(0, 0, 3), None),
            ("too many arguments", lambda: x.GetDistance(0, 0, 3, 4, 5, 6), None),
        ]
        for name, call, position in cases:
            with self.subTest(name):
                with self.assertRaises(vantor.VantorError) as caught:
                    call()
                self.assertLess(caught.exception.hresult, 0)
                if position:
                    self.assertEqual(caught.exception.argument, position)
        with self.assertRaises(TypeError):
            x.GetDistance(object(), 0, 3, 4)


class Drawing(unittest.TestCase):
    def test_a_sprite_on_a_hidden_window(self):
        folder = tempfile.mkdtemp(prefix="vantor-py-draw-")
        try:
            sdl = ctypes.CDLL("libSDL2-2.0.so.0")
            sdl.SDL_CreateRGBSurfaceWithFormat.restype = ctypes.c_void_p
            sdl.SDL_CreateRGBSurfaceWithFormat.argtypes = [ctypes.c_uint32, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                                           ctypes.c_uint32]
            sdl.SDL_FillRect.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint32]
            sdl.SDL_RWFromFile.restype = ctypes.c_void_p
            sdl.SDL_RWFromFile.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
            sdl.SDL_SaveBMP_RW.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int]
            sdl.SDL_FreeSurface.argtypes = [ctypes.c_void_p]
            surface = sdl.SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, 0x16362004)  # ARGB8888
            sdl.SDL_FillRect(surface, None, 0xFF00C000)
            sdl.SDL_SaveBMP_RW(surface, sdl.SDL_RWFromFile(os.path.join(folder, "g.bmp").encode(), b"wb"), 1)
            sdl.SDL_FreeSurface(surface)

            window = vantor.Window("python", 64, 64)
            engine = vantor.Engine()
            self.assertTrue(engine.Vantor_Start(window.handle, folder, 64, 64))
            texture = engine.CreateTexture("g.bmp")
            self.assertTrue(texture)
            self.assertFalse(engine.CreateTexture("missing.bmp"))
            engine.ClearScreen()
            engine.Draw(texture, 10, 10, 8, 8)
            engine.RenderAll()
            engine.SaveScreenshot()
            engine.GetMouseState()
            engine.Vantor_Unload()
            shot = os.path.join(folder, "screenshot001.bmp")
            self.assertEqual(bmp_pixel(shot, 13, 13), (0, 0xC0, 0))
            self.assertEqual(bmp_pixel(shot, 40, 40), (0, 0, 0))
            window.close()
        finally:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
