#!/usr/bin/env python3
# Another application for the X11 tests: one GTK 3 text view (a multi-line field) in a window of
# its own, whose text is written to a file after every change (replaced whole by a rename, so
# readers never see half a text). Argument: the file.
import os
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gtk  # noqa: E402


def main():
    if len(sys.argv) < 2:
        return 2
    path = sys.argv[1]

    def save(text):
        temporary = path + ".new"
        with open(temporary, "w", encoding="utf-8") as out:
            out.write(text)
        os.replace(temporary, path)

    window = Gtk.Window(title="Stashwell test GTK text view")
    window.set_default_size(400, 120)
    view = Gtk.TextView()
    buffer = view.get_buffer()
    buffer.connect(
        "changed",
        lambda b: save(b.get_text(b.get_start_iter(), b.get_end_iter(), True)),
    )
    window.add(view)
    window.connect("destroy", Gtk.main_quit)
    save("")
    window.show_all()
    Gtk.main()
    return 0


if __name__ == "__main__":
    sys.exit(main())
