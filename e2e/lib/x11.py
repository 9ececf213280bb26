#!/usr/bin/python3
"""What a window manager does and sees, for tests under a bare X server.

  x11.py find TITLE      id of the top-level window with that title (0 when none)
  x11.py close ID        a close request, as a window manager sends it (WM_DELETE_WINDOW)
  x11.py state ID        "viewable", "unviewable" or "unmapped"
  x11.py geometry ID     "WIDTH HEIGHT MIN_WIDTH MIN_HEIGHT"
"""
import sys

from Xlib import X, display, protocol

d = display.Display()
root = d.screen().root


def find(title):
    for w in root.query_tree().children:
        try:
            if w.get_wm_name() == title:
                return w.id
        except Exception:
            continue
    return 0


def close(wid):
    w = d.create_resource_object("window", wid)
    protocols = d.intern_atom("WM_PROTOCOLS")
    delete = d.intern_atom("WM_DELETE_WINDOW")
    event = protocol.event.ClientMessage(window=w, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    w.send_event(event)
    d.flush()


def state(wid):
    w = d.create_resource_object("window", wid)
    return {X.IsViewable: "viewable", X.IsUnviewable: "unviewable", X.IsUnmapped: "unmapped"}[
        w.get_attributes().map_state
    ]


def geometry(wid):
    w = d.create_resource_object("window", wid)
    g = w.get_geometry()
    hints = w.get_wm_normal_hints()
    return f"{g.width} {g.height} {hints.min_width} {hints.min_height}"


cmd, arg = sys.argv[1], sys.argv[2]
if cmd == "find":
    print(find(arg))
elif cmd == "close":
    close(int(arg))
elif cmd == "state":
    print(state(int(arg)))
elif cmd == "geometry":
    print(geometry(int(arg)))
