#!/usr/bin/python3
"""A file manager's part in a drag and drop, for the window tests: a plain GTK
window that offers files as text/uri-list when dragged from (`source FILE...`),
or a plain GTK window that takes such a drop and prints each file it was given,
one a line (`target`). Either leaves once its drag or drop is over. The test
drives the pointer with xdotool, so what travels is a real XDND drop.

Usage: xdnd.py source FILE... | xdnd.py target
"""
import sys
from urllib.parse import unquote, urlparse

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

URI_LIST = [Gtk.TargetEntry.new("text/uri-list", 0, 0)]


def window(title):
    win = Gtk.Window(title=title)
    win.set_default_size(200, 120)
    win.connect("destroy", Gtk.main_quit)
    return win


def source(paths):
    uris = [GLib.filename_to_uri(path, None) for path in paths]
    win = window("quenbar drag source")
    box = Gtk.EventBox()
    box.add(Gtk.Label(label="drag me"))
    box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, URI_LIST, Gdk.DragAction.COPY)
    box.connect("drag-data-get", lambda _w, _c, data, _i, _t: data.set_uris(uris))
    box.connect("drag-end", lambda *_: GLib.timeout_add(200, Gtk.main_quit))
    win.add(box)
    win.show_all()


def target():
    win = window("quenbar plain drop target")
    win.drag_dest_set(Gtk.DestDefaults.ALL, URI_LIST, Gdk.DragAction.COPY)

    def received(_w, _context, _x, _y, data, _info, _time):
        for uri in data.get_uris():
            print(unquote(urlparse(uri).path), flush=True)
        GLib.timeout_add(200, Gtk.main_quit)

    win.connect("drag-data-received", received)
    win.add(Gtk.Label(label="drop here"))
    win.show_all()


if __name__ == "__main__":
    if len(sys.argv) >= 3 and sys.argv[1] == "source":
        source(sys.argv[2:])
    elif len(sys.argv) == 2 and sys.argv[1] == "target":
        target()
    else:
        sys.exit(__doc__)
    Gtk.main()
