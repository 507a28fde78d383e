#!/usr/bin/env python3
# Another application for the X11 tests: one GTK 3 entry in a window of its own, whose text is
# written to a file after every change (replaced whole by a rename, so readers never see half a
# text). Argument: the file.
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

    window = Gtk.Window(title="Stashwell test GTK entry")
    window.set_default_size(400, 40)
    entry = Gtk.Entry()
    entry.connect("changed", lambda e: save(e.get_text()))
    window.add(entry)
    window.connect("destroy", Gtk.main_quit)
    save("")
    window.show_all()
    Gtk.main()
    return 0


if __name__ == "__main__":
    sys.exit(main())
