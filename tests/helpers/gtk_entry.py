#!/usr/bin/env python3
# Another application for the X11 tests: one GTK 3 entry in a window of its own, whose text is
# written to a file after every change (replaced whole by a rename, so readers never see half a
# text). Arguments: the file, then "password" for a password entry below the first one (Tab
# reaches it), whose text goes to the file's name with ".password" added.
import os
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gtk  # noqa: E402


def saver(path):
    def save(text):
        temporary = path + ".new"
        with open(temporary, "w", encoding="utf-8") as out:
            out.write(text)
        os.replace(temporary, path)

    return save


def main():
    if len(sys.argv) < 2:
        return 2
    path = sys.argv[1]
    fields = [(path, True)]
    if len(sys.argv) > 2 and sys.argv[2] == "password":
        fields.append((path + ".password", False))

    window = Gtk.Window(title="Stashwell test GTK entry")
    window.set_default_size(400, 40 * len(fields))
    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL)
    for file, visible in fields:
        save = saver(file)
        entry = Gtk.Entry()
        entry.set_visibility(visible)
        entry.connect("changed", lambda e, save=save: save(e.get_text()))
        box.pack_start(entry, True, True, 0)
        save("")
    window.add(box)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    Gtk.main()
    return 0


if __name__ == "__main__":
    sys.exit(main())
