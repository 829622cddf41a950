#!/usr/bin/python3
"""An assistive technology for the tests: walks the accessibility tree of one process over the desktop's
accessibility bus (AT-SPI), again and again until it is stopped, as a screen reader does. On every node it asks
the role, name, description, state, place and text, and each child by index with the child's way back up; before
each walk it asks the nodes of the last walk again, by index too, after the tree changed under them. Each walk
ends with a line "walk N: M nodes"; a failure of this reader itself is a line "fault: ...". A node that is gone
answers with an error, which is no fault: the process answering at all is what is walked for.

Usage: accessibility-reader.py PID
"""
import sys
import time
import traceback
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# The bindings of Debian 12 mark the interface getters as deprecated, with no other way to reach them.
warnings.filterwarnings("ignore", category=DeprecationWarning)

MOST_NODES = 6000
MOST_CHILDREN = 400
DEEPEST = 120


def application(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        try:
            app = desktop.get_child_at_index(i)
            if app is not None and app.get_process_id() == pid:
                return app
        except GLib.Error:
            pass
    return None


def read(node):
    node.get_role()
    node.get_name()
    node.get_description()
    node.get_state_set()
    component = node.get_component_iface()
    if component is not None:
        component.get_extents(Atspi.CoordType.SCREEN)
    text = node.get_text_iface()
    if text is not None:
        text.get_text(0, min(text.get_character_count(), 200))


def walk(root):
    """Every node under ROOT, breadth first, each read; the nodes with the number of children each had."""
    seen = []
    queue = [(root, 0)]
    while queue and len(seen) < MOST_NODES:
        node, depth = queue.pop(0)
        try:
            read(node)
            count = node.get_child_count()
        except GLib.Error:
            continue
        seen.append((node, count))
        if depth >= DEEPEST:
            continue
        for i in range(min(count, MOST_CHILDREN)):
            try:
                child = node.get_child_at_index(i)
                if child is None:
                    continue
                child.get_parent()
                child.get_index_in_parent()
            except GLib.Error:
                continue
            queue.append((child, depth + 1))
    return seen


def ask_again(seen):
    """The nodes of the last walk, asked again after the tree changed: each child by its old index too."""
    for node, count in seen:
        try:
            node.get_role()
            now = node.get_child_count()
        except GLib.Error:
            continue
        for i in range(min(max(count, now) + 1, MOST_CHILDREN)):
            try:
                child = node.get_child_at_index(i)
                if child is not None:
                    child.get_role()
                    child.get_name()
                    child.get_parent()
            except GLib.Error:
                pass


def main():
    pid = int(sys.argv[1])
    # A process under the sanitizers answers slowly while it remakes its window; every answer is waited for.
    Atspi.set_timeout(120000, 120000)
    app = None
    while app is None:
        app = application(pid)
        if app is None:
            time.sleep(0.2)
    # Nothing is remembered between questions: every one goes over the bus.
    app.set_cache_mask(Atspi.Cache.NONE)
    seen = []
    walks = 0
    while True:
        ask_again(seen)
        seen = walk(app)
        walks += 1
        print(f"walk {walks}: {len(seen)} nodes", flush=True)


if __name__ == "__main__":
    try:
        main()
    except Exception:
        print("fault: " + traceback.format_exc().replace("\n", " | "), flush=True)
        sys.exit(1)
