"""Frames drawn on a hidden window and saved as screenshots: sprites, and colours as Python
writes them."""
import os
import shutil
import tempfile
import unittest

import vantor
from fixtures import bmp_pixel, write_bmp

MAGENTA, GREEN, BACKGROUND = (255, 0, 255), (0, 0xC0, 0), (0, 0, 64)


class Drawing(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="vantor-py-draw-")
        # 8 x 8: a green square with a magenta border
        write_bmp(os.path.join(self.folder, "g.bmp"), 8, 8,
                  lambda x, y: GREEN if 0 < x < 7 and 0 < y < 7 else MAGENTA)
        self.window = vantor.Window("python", 64, 64)
        self.engine = vantor.Engine()
        self.assertTrue(self.engine.Vantor_Start(self.window.handle, self.folder, 64, 64))
        self.shots = 0

    def tearDown(self):
        self.engine.Vantor_Unload()
        self.window.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def frame(self, *sprites):
        """Draws the sprites (texture, x, y) on the background; the screenshot's file name."""
        e = self.engine
        e.ClearScreen(*BACKGROUND)
        for texture, x, y in sprites:
            e.Draw(texture, x, y, 8, 8)
        e.RenderAll()
        e.SaveScreenshot()
        self.shots += 1
        return os.path.join(self.folder, "screenshot%03d.bmp" % self.shots)

    def test_sprites(self):
        e = self.engine
        texture = e.CreateTexture("g.bmp")
        self.assertIsInstance(texture, vantor.Texture)
        self.assertTrue(texture)
        self.assertFalse(e.CreateTexture("missing.bmp"))  # the engine's own answer: an empty texture
        shot = self.frame((texture, 10, 10), (texture, 30.5, 40))
        self.assertEqual(bmp_pixel(shot, 13, 13), GREEN)
        self.assertEqual(bmp_pixel(shot, 34, 43), GREEN)
        self.assertEqual(bmp_pixel(shot, 50, 20), BACKGROUND)
        self.assertIsInstance(e.GetMouseState(), vantor.Mouse)

    def test_colour_key_as_python_writes_it(self):
        def by_name(key):
            holder = vantor.Ref()
            vantor.by_name(self.engine).CreateTexture(holder, "g.bmp", key)
            return holder.value

        cases = [("no key", self.engine.CreateTexture, 0, MAGENTA),
                 ("unsigned ARGB", self.engine.CreateTexture, 0xFFFF00FF, BACKGROUND),
                 ("signed, as older code wrote it", self.engine.CreateTexture, -65281, BACKGROUND),
                 ("unsigned ARGB by name", by_name, 0xFFFF00FF, BACKGROUND)]
        for name, create, key, border in cases:
            with self.subTest(name):
                texture = create("g.bmp", key) if create != by_name else create(key)
                shot = self.frame((texture, 10, 10))
                self.assertEqual(bmp_pixel(shot, 10, 10), border)
                self.assertEqual(bmp_pixel(shot, 13, 13), GREEN)


if __name__ == "__main__":
    unittest.main()
