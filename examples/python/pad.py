#!/usr/bin/env python3
"""A ship that flies under the first gamepad's left stick (or the arrow keys), drawn from a
picture inside an archive, with a frame around the field and a line back to the middle, in
Python. F11 (or the pad's Start button) switches full screen; Escape, the pad's Back button or
closing the window ends it. "--frames N" ends it after N frames.

Run it with the vantor package on the path and the library where it finds it, for example:
    PYTHONPATH=python VANTOR_LIBRARY=build/bin/libvantor.so python3 examples/python/pad.py
"""
import os
import sys

import vantor

WIDTH, HEIGHT, SPEED = 640, 480, 240.0  # pixels a second at full tilt


def main():
    frames = int(sys.argv[sys.argv.index("--frames") + 1]) if "--frames" in sys.argv else 0
    folder = os.path.dirname(os.path.abspath(__file__))  # pictures.pak is here; the log goes here

    window = vantor.Window("Vantor example: pad (Python)", WIDTH, HEIGHT)
    engine = vantor.Engine()
    extra = vantor.Extra()
    if not engine.Vantor_Start(window.handle, folder, WIDTH, HEIGHT):
        sys.exit("the engine did not start; see log.txt")
    extra.SetFPSLimit(60)
    # The picture is read straight from the archive: there is no ship.png on disk.
    if not engine.MountArchive("pictures.pak"):
        sys.exit("pictures.pak did not mount; see log.txt")
    ship = engine.CreateTexture("ship.png")
    w, h = engine.TextureWidth(ship), engine.TextureHeight(ship)

    x, y = (WIDTH - w) / 2, (HEIGHT - h) / 2
    frame = 0
    while not window.close_requested and (frames == 0 or frame < frames):
        pad = engine.GetPadCount() > 0
        if engine.GetKeyDown(vantor.DIK_ESCAPE) or (pad and engine.GetPadButtonPressed(0, vantor.PAD_BACK)):
            break
        if engine.GetKeyPressed(vantor.DIK_F11) or (pad and engine.GetPadButtonPressed(0, vantor.PAD_START)):
            engine.SetFullScreen(not engine.IsFullScreen())

        dx = engine.GetPadAxis(0, vantor.PAD_AXIS_LEFTX) if pad else 0.0
        dy = engine.GetPadAxis(0, vantor.PAD_AXIS_LEFTY) if pad else 0.0
        if engine.GetKeyDown(vantor.DIK_LEFT):
            dx = -1.0
        if engine.GetKeyDown(vantor.DIK_RIGHT):
            dx = 1.0
        if engine.GetKeyDown(vantor.DIK_UP):
            dy = -1.0
        if engine.GetKeyDown(vantor.DIK_DOWN):
            dy = 1.0
        step = SPEED * engine.GetFrameTime()  # the same speed at any frame rate
        x = min(max(x + dx * step, 8.0), WIDTH - 8 - w)
        y = min(max(y + dy * step, 8.0), HEIGHT - 8 - h)

        engine.ClearScreen(0, 0, 48)
        engine.DrawRect(4, 4, WIDTH - 8, HEIGHT - 8, 0xFFFFC040, False)  # the field's frame
        engine.DrawLine(WIDTH / 2, HEIGHT / 2, x + w / 2, y + h / 2, 0x80FFFFFF)
        engine.Draw(ship, x, y, w, h)
        engine.RenderAll()
        frame += 1
    if frames:
        engine.SaveScreenshot()  # the tests check the last frame
    engine.Vantor_Unload()


if __name__ == "__main__":
    main()
