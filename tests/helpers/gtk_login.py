#!/usr/bin/env python3
# Another application for the X11 tests: a GTK 3 window with an ordinary entry and a password
# entry below it (Tab goes from one to the other), as in a login form. Each writes its text to a
# file after every change (replaced whole by a rename, so readers never see half a text).
# Argument: the ordinary entry's file; the password entry's is the same name with ".password".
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
    window = Gtk.Window(title="Stashwell test GTK login")
    window.set_default_size(400, 80)
    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL)
    for path, visible in ((sys.argv[1], True), (sys.argv[1] + ".password", False)):
        save = saver(path)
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
