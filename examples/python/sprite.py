#!/usr/bin/env python3
"""A window with a ball that moves under the arrow keys, in Python. Escape or closing the window
ends it; S saves a screenshot beside this file. "--frames N" ends it after N frames.

Run it with the vantor package on the path and the library where it finds it, for example:
    PYTHONPATH=python VANTOR_LIBRARY=build/bin/libvantor.so python3 examples/python/sprite.py
"""
import os
import sys

import vantor


def main():
    frames = int(sys.argv[sys.argv.index("--frames") + 1]) if "--frames" in sys.argv else 0
    folder = os.path.dirname(os.path.abspath(__file__))  # ball.png is here; the log goes here

    window = vantor.Window("Vantor example: sprite (Python)", 640, 480)
    engine = vantor.Engine()
    extra = vantor.Extra()
    if not engine.Vantor_Start(window.handle, folder, 640, 480):
        sys.exit("the engine did not start; see log.txt")
    extra.SetFPSLimit(60)
    ball = engine.CreateTexture("ball.png")

    x, y, speed = 304.0, 224.0, 4.0  # top-left corner of the 32 x 32 ball: the middle
    frame = 0
    while not window.close_requested and (frames == 0 or frame < frames):
        if engine.GetKeyDown(vantor.DIK_ESCAPE):
            break
        if engine.GetKeyDown(vantor.DIK_LEFT):
            x -= speed
        if engine.GetKeyDown(vantor.DIK_RIGHT):
            x += speed
        if engine.GetKeyDown(vantor.DIK_UP):
            y -= speed
        if engine.GetKeyDown(vantor.DIK_DOWN):
            y += speed
        x = min(max(x, 0.0), 640.0 - 32)  # the ball stays on the screen
        y = min(max(y, 0.0), 480.0 - 32)
        if engine.GetKeyPressed(vantor.DIK_S):
            engine.SaveScreenshot()
        engine.ClearScreen(0, 0, 64)  # dark blue
        engine.Draw(ball, x, y, 32, 32)
        engine.RenderAll()  # shows the frame and waits for the next one
        frame += 1
    if frames:
        engine.SaveScreenshot()  # the tests check the last frame
    engine.Vantor_Unload()


if __name__ == "__main__":
    main()
