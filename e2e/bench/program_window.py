"""What both start-up benchmarks look for: the program's mapped window, and its process tree."""
import subprocess

from Xlib import X


def find_window(root, title="Halvoren"):
    for w in root.query_tree().children:
        try:
            if w.get_wm_name() == title and w.get_attributes().map_state == X.IsViewable:
                return w
        except Exception:
            pass
    return None


def tree(pid):
    out = subprocess.run(["pgrep", "-P", str(pid)], capture_output=True, text=True).stdout.split()
    return [pid] + [p for k in out for p in tree(int(k))]
