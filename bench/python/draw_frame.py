"""The Python half of python_draw_bench: the same frame and the same Draw calls as the C++ half,
timed in this thread's processor time. Prints "name microseconds" lines (medians of the runs).

    draw_frame.py FOLDER    (FOLDER holds sprite.bmp, 32 x 32)
"""
import statistics
import sys
import time

import vantor

SPRITES = 1000
RUNS = 10
POSITIONS = [(float((i * 37) % 768), float((i * 53) % 568)) for i in range(SPRITES)]


def frame(engine, sprite):
    draw = engine.Draw
    for x, y in POSITIONS:
        draw(sprite, x, y, 32, 32)
    engine.RenderAll()


def draws(engine, sprite):
    draw = engine.Draw
    for x, y in POSITIONS:
        draw(sprite, x, y, 32, 32)


def median_us(work, engine, sprite, between=None):
    times = []
    for _ in range(RUNS):
        start = time.thread_time()
        work(engine, sprite)
        times.append(time.thread_time() - start)
        if between:
            between()
    return statistics.median(times) * 1e6


def main():
    folder = sys.argv[1]
    window = vantor.Window("bench", 800, 600)
    engine = vantor.Engine()
    if not engine.Vantor_Start(window.handle, folder, 800, 600, False, 0, 0, False):
        sys.exit("the engine did not start")
    vantor.Extra().SetFPSLimit(0)
    sprite = engine.CreateTexture("sprite.bmp")
    if not sprite:
        sys.exit("the sprite did not load")
    engine.DebugMode = True
    frame(engine, sprite)  # warm: the first frame builds the renderer's state
    print("frame %.1f" % median_us(frame, engine, sprite))
    print("draws %.1f" % median_us(draws, engine, sprite, between=engine.ClearScreen))
    engine.Vantor_Unload()
    window.close()


if __name__ == "__main__":
    main()
