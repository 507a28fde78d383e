#!/usr/bin/env python3
# Another application for the X11 tests: one GTK 3 entry in a window of its own, whose text is
# written to a file after every change (replaced whole by a rename, so readers never see half a
# text). Arguments: the file, then optionally --busy-paste SECONDS: a busy program, which is
# that long at each Ctrl+V before it asks for the clipboard; --text-view: a multi-line text view
# instead of the entry (it asks for the clipboard in several steps before it inserts).
import os
import sys
import time

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402


def main():
    if len(sys.argv) < 2:
        return 2
    path = sys.argv[1]
    busy = 0.0
    text_view = False
    args = sys.argv[2:]
    while args:
        if args[0] == "--busy-paste" and len(args) >= 2:
            busy = float(args[1])
            args = args[2:]
        elif args[0] == "--text-view":
            text_view = True
            args = args[1:]
        else:
            return 2

    def save(text):
        temporary = path + ".new"
        with open(temporary, "w", encoding="utf-8") as out:
            out.write(text)
        os.replace(temporary, path)

    def key_pressed(_entry, event):
        control = event.state & Gdk.ModifierType.CONTROL_MASK
        if busy > 0 and control and event.keyval in (Gdk.KEY_v, Gdk.KEY_V):
            time.sleep(busy)
        return False

    window = Gtk.Window(title="Stashwell test GTK entry")
    window.set_default_size(400, 40)
    if text_view:
        entry = Gtk.TextView()
        buffer = entry.get_buffer()
        buffer.connect(
            "changed",
            lambda b: save(b.get_text(b.get_start_iter(), b.get_end_iter(), True)),
        )
    else:
        entry = Gtk.Entry()
        entry.connect("changed", lambda e: save(e.get_text()))
    entry.connect("key-press-event", key_pressed)
    window.add(entry)
    window.connect("destroy", Gtk.main_quit)
    save("")
    window.show_all()
    Gtk.main()
    return 0


if __name__ == "__main__":
    sys.exit(main())
