#!/usr/bin/python3
"""Key presses as a person makes them, for tests under a bare X server.

  x11keys.py press ID KEY    focuses the top-level window ID and presses KEY (an X keysym name, e.g. Return)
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


cmd, wid, key = sys.argv[1], int(sys.argv[2]), sys.argv[3]
if cmd == "press":
    press(wid, key)
