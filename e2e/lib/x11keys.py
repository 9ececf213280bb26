#!/usr/bin/python3
"""Key presses as a person makes them, for tests under a bare X server.

  x11keys.py press ID KEY    focuses the top-level window ID and presses KEY (an X keysym name, e.g. Return)
  x11keys.py wheel ID KEY X Y NOTCHES
                             puts the pointer at (X, Y) inside window ID and, holding KEY (e.g. Control_L),
                             turns the wheel NOTCHES notches (negative: away from the user, up)
"""
import sys
import time

from Xlib import X, XK, display
from Xlib.ext import xtest

d = display.Display()


def press(wid, key):
    w = d.create_resource_object("window", wid)
    w.set_input_focus(X.RevertToParent, X.CurrentTime)
    d.sync()
    time.sleep(0.2)
    code = d.keysym_to_keycode(XK.string_to_keysym(key))
    xtest.fake_input(d, X.KeyPress, code)
    xtest.fake_input(d, X.KeyRelease, code)
    d.sync()


def wheel(wid, key, x, y, notches):
    w = d.create_resource_object("window", wid)
    w.set_input_focus(X.RevertToParent, X.CurrentTime)
    origin = w.translate_coords(d.screen().root, 0, 0)
    xtest.fake_input(d, X.MotionNotify, x=x - origin.x, y=y - origin.y)
    d.sync()
    time.sleep(0.2)
    code = d.keysym_to_keycode(XK.string_to_keysym(key))
    button = 4 if notches < 0 else 5
    xtest.fake_input(d, X.KeyPress, code)
    for _ in range(abs(notches)):
        xtest.fake_input(d, X.ButtonPress, button)
        xtest.fake_input(d, X.ButtonRelease, button)
        d.sync()
        time.sleep(0.05)
    xtest.fake_input(d, X.KeyRelease, code)
    d.sync()


cmd, wid, key = sys.argv[1], int(sys.argv[2]), sys.argv[3]
if cmd == "press":
    press(wid, key)
elif cmd == "wheel":
    wheel(wid, key, int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6]))
