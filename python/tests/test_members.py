"""The members as Python sees them: attributes, introspection, values in and out, errors, and the
same calls by slot and by name leaving the same results and files."""
import filecmp
import inspect
import os
import shutil
import tempfile
import unittest

import vantor
from vantor import _stubs


class Started(unittest.TestCase):
    """An engine started for sound only (no window), an Extra, in a folder of their own."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="vantor-py-")
        self.engine = vantor.Engine()
        self.assertTrue(self.engine.Vantor_Start_OnlySound(0, self.folder))
        self.extra = vantor.Extra()

    def tearDown(self):
        self.engine.Vantor_Unload()
        shutil.rmtree(self.folder, ignore_errors=True)


class Attributes(Started):
    def test_properties_are_attributes(self):
        e, x = self.engine, self.extra
        self.assertEqual(e.Version, "Vantor Engine v0.9.23")
        self.assertAlmostEqual(x.Pi, 3.14159, places=4)
        for value in (True, False, True):
            e.DebugMode = value
            self.assertIs(e.DebugMode, value)
            self.assertEqual(bool(e.DebugMode), value)  # `if engine.DebugMode:` means what it says
        e.debugmode = False  # names match without regard to case, as by name
        self.assertIs(e.DebugMode, False)
        with self.assertRaises(AttributeError):
            e.Version = "2"  # a property without a write
        with self.assertRaises(AttributeError):
            e.NoSuchProperty = 1
        with self.assertRaises(AttributeError):
            x.NoSuchMember

    def test_values_in_and_out(self):
        x = self.extra
        cases = [
            ("float result", x.GetDistance, (0, 0, 3, 4), 5.0),
            ("text in and out", x.GetFileShortName, ("textures\\car.bmp",), "car.bmp"),
            ("text survives a round trip", lambda s: x.EnDeCode(x.EnDeCode(s)), ("Grüße\x00!",), "Grüße\x00!"),
            ("number text is a number", x.GetDistance, ("0", " 0 ", "3e0", 4.0), 5.0),
            ("a record", x.IsPointInRect, (5, 5, vantor.RECT(0, 0, 10, 10)), True),
            ("a record as four numbers", x.IsPointInRect, (11, 5, (0, 0, 10, 10)), False),
            ("case does not matter", x.getfileext, ("A.PNG",), "png"),
            ("a default", x.EnDeCode, ("A",), chr(0xDC00 + (ord("A") ^ 0x9D))),
            ("a named argument", lambda: x.EnDeCode(strOld="A", bcode=1), (), "@"),
            ("None takes the default", lambda: x.GoToAngle(0.0, 0.0, 0, None), (), None),
        ]
        for name, member, args, expected in cases:
            with self.subTest(name):
                self.assertEqual(member(*args), expected)

    def test_in_out_variables(self):
        x = self.extra
        px, py = vantor.Ref(10.0), vantor.Ref(20.0)
        x.GoToAngle(px, py, 90)  # Speed left out: 1
        self.assertAlmostEqual(px.value, 10.0, places=4)
        self.assertAlmostEqual(py.value, 21.0, places=4)
        angle = vantor.Ref(370.0)
        x.WrapAngle(angle)
        self.assertAlmostEqual(angle.value, 10.0, places=4)
        self.assertTrue(x.HighScore_Create("hs.ini", 3, 1))
        self.assertEqual(x.HighScore_NewScore(vantor.Ref(700.0), vantor.Ref("Ann"), vantor.Ref(["", "lvl 4"])), 1)
        self.assertEqual((x.HighScore_GetName(1), x.HighScore_GetValue(1, 1)), ("Ann", "lvl 4"))
        for name in ("a.txt", "b.txt"):
            open(os.path.join(self.folder, name), "w").close()
        self.assertTrue({"a.txt", "b.txt"} <= set(x.FilesInFolder()))


class Introspection(unittest.TestCase):
    def test_members_names_and_defaults(self):
        engine, extra = vantor.Engine(), vantor.Extra()
        for obj, names in ((engine, ("Draw", "DebugMode", "Version", "RenderAll")),
                           (extra, ("GetDistance", "GetFps", "INIRead")),
                           (vantor.MP3Player(), ("LoadMP3", "GetDuration"))):
            self.assertTrue(set(names) <= set(dir(obj)), obj)
        self.assertIn("Draw", dir(vantor.Engine))
        draw = inspect.signature(engine.Draw).parameters
        self.assertEqual(list(draw)[:6], ["DXTexture", "X", "Y", "Width", "Height", "RotationAng"])
        self.assertEqual([draw[n].default for n in ("RotationAng", "AlphaTransp", "centerRotationX")],
                         [0.0, 100, -1.0])
        self.assertIs(draw["X"].default, inspect.Parameter.empty)
        # CreateTexture gives the texture it makes: that argument is not the caller's to pass.
        self.assertEqual(list(inspect.signature(engine.CreateTexture).parameters), ["FileName", "transpColor"])
        self.assertEqual(inspect.signature(extra.INIRead).parameters["Decrypt"].default, False)
        self.assertIn("Draw(DXTexture", _help_text(engine.Draw))

    def test_type_hints_describe_the_library(self):
        # The shipped hints are what the library's description gives today, line for line: a
        # member the library has not, one with other arguments, or one it has gained since the
        # hints were written all fail.
        shipped = os.path.join(os.path.dirname(vantor.__file__), "__init__.pyi")
        with open(shipped, encoding="utf-8") as f:
            lines = set(f.read().splitlines())
        described = set(_stubs.stubs().splitlines())
        hint = "hints out of date: python3 -m vantor._stubs > vantor/__init__.pyi"
        self.assertEqual(lines - described, set(), hint)
        self.assertEqual(described - lines, set(), hint)


def _help_text(f):
    import pydoc
    return pydoc.render_doc(f, renderer=pydoc.plaintext)


class Errors(Started):
    def test_status_argument_name_and_position(self):
        x, e = self.extra, self.engine
        late = vantor.by_name(x)
        cases = [
            # name, call, exception class, argument position, argument name, status text
            ("text that is no number", lambda: x.GetDistance(0, "abc", 3, 4), TypeError, 2, "Y1", "type mismatch"),
            ("the same by name", lambda: late.GetDistance(0, "abc", 3, 4), TypeError, 2, "Y1", "type mismatch"),
            ("a number too big", lambda: x.SetFPSLimit(70000), OverflowError, 1, "intFPS", "overflow"),
            ("the same by name", lambda: late.SetFPSLimit(70000), OverflowError, 1, "intFPS", "overflow"),
            ("a float too big", lambda: x.RndNum(0, 1e39), OverflowError, 2, "MaxNum", "overflow"),
            ("no hidden argument counted", lambda: e.CreateTexture(object()), TypeError, 1, "FileName",
             "type mismatch"),
            ("a colour beyond 32 bits", lambda: e.CreateTexture("a.bmp", 2**32), OverflowError, 2, "transpColor",
             "overflow"),
            ("a required argument as None", lambda: x.GetDistance(0, None, 3, 4), TypeError, 2, "Y1",
             "argument not optional"),
            ("a texture that is none", lambda: e.Draw(5, 0, 0, 1, 1), TypeError, 1, "DXTexture", "type mismatch"),
        ]
        for name, call, kind, position, argument, status in cases:
            with self.subTest(name):
                with self.assertRaises(vantor.VantorError) as caught:
                    call()
                err = caught.exception
                self.assertIsInstance(err, kind)
                self.assertEqual((err.argument, err.argument_name), (position, argument))
                self.assertIn(status, str(err))
                self.assertIn(argument, str(err))
        with self.assertRaises(TypeError):
            x.GetDistance(0, 0, 3)  # Python's own check of the signature
        with self.assertRaises(TypeError):
            x.GetDistance(0, 0, 3, 4, NoSuchArgument=1)


class ByName(unittest.TestCase):
    """The same calls through the slots and through IDispatch, each in a folder of its own."""

    def run_in(self, folder, bind):
        engine, extra = vantor.Engine(), vantor.Extra()
        e, x = bind(engine), bind(extra)
        out = [e.Vantor_Start_OnlySound(0, folder)]
        out.append(x.INIWrite("Game", "Level", "4", "save.ini"))
        out.append(x.INIRead("Game", "Level", "save.ini"))
        out.append(x.INIWrite("Game", "Secret", "pass word", "save.ini", True))
        out.append(x.INIRead("Game", "Secret", "save.ini", True))
        out.append(x.HighScore_Create("scores.ini", 5, 1))
        for score, who in ((120.0, "Ann"), (900.5, "Bob"), (300.0, "Cy")):
            out.append(x.HighScore_NewScore(vantor.Ref(score), vantor.Ref(who), vantor.Ref(["", who.lower()])))
        out += [x.HighScore_GetName(1), x.HighScore_GetScore(2), x.HighScore_GetValue(3, 1)]
        out.append(x.SaveLog("one line", "game.log"))
        out += [x.GetAngle(0, 0, 10, 10), x.WrapAngle(vantor.Ref(-30.0)), x.EnDeCode("abc", 7)]
        out += [x.IsRectInRect(vantor.RECT(0, 0, 5, 5), vantor.RECT(4, 4, 9, 9)), x.GetFileExt("x.tar.gz")]
        out += [e.SetMousePos(1, 2), e.AmbientColor(10, "20", 30.0), e.GetKeyDown(vantor.DIK_A)]
        e.Vantor_Unload()
        return out

    def test_same_results_and_files(self):
        slots, names = tempfile.mkdtemp(prefix="vantor-slot-"), tempfile.mkdtemp(prefix="vantor-name-")
        try:
            by_slot = self.run_in(slots, lambda o: o)
            by_name = self.run_in(names, vantor.by_name)
            self.assertEqual(by_slot, by_name)
            compared = filecmp.dircmp(slots, names, ignore=["log.txt"])
            self.assertEqual(sorted(compared.left_only + compared.right_only), [])
            self.assertEqual(sorted(compared.common_files), ["game.log", "save.ini", "scores.ini"])
            _, mismatch, errors = filecmp.cmpfiles(slots, names, compared.common_files, shallow=False)
            self.assertEqual(mismatch + errors, [])
        finally:
            shutil.rmtree(slots, ignore_errors=True)
            shutil.rmtree(names, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
