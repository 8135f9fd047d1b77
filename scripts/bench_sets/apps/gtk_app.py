"""A GTK 3 program that shows the screens the generator asks for, one window at a time, at the top left.

Each line on standard input is a JSON scene: a font, a theme and a list of rows, each row a list of cells
(a label with its own size and weight, an icon, a progress bar, or a list with columns). A cell whose "hide"
is true keeps its place but draws no ink, so that the generator finds where a text is by comparing the two
screens. After the window has been drawn, "drawn" is written on standard output.
"""
import json
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk, Pango  # noqa: E402

window = None
css = Gtk.CssProvider()


def markup(cell):
    text = GLib.markup_escape_text(cell["text"])
    attributes = ""
    if cell.get("size"):
        attributes += ' size="%d"' % (cell["size"] * Pango.SCALE)
    if cell.get("weight"):
        attributes += ' weight="%s"' % cell["weight"]
    if cell.get("colour"):
        attributes += ' foreground="%s"' % cell["colour"]
    if cell.get("hide"):
        attributes += ' alpha="1"'
    return "<span%s>%s</span>" % (attributes, text) if attributes else text


def make_cell(cell):
    kind = cell.get("kind", "label")
    if kind == "label":
        label = Gtk.Label()
        label.set_markup(markup(cell))
        label.set_xalign(cell.get("xalign", 0.0))
        return label
    if kind == "icon":
        return Gtk.Image.new_from_icon_name(cell["icon"], Gtk.IconSize.LARGE_TOOLBAR)
    if kind == "progress":
        bar = Gtk.ProgressBar()
        bar.set_fraction(cell["fraction"])
        bar.set_show_text(True)
        bar.set_text(cell["text"])
        bar.set_size_request(cell.get("width", 260), -1)
        if cell.get("hide"):
            bar.get_style_context().add_class("hidden-text")
        return bar
    if kind == "list":
        store = Gtk.ListStore(*([str] * len(cell["columns"])))
        for row in cell["rows"]:
            store.append([markup(c) for c in row])
        view = Gtk.TreeView(model=store)
        for index, title in enumerate(cell["columns"]):
            renderer = Gtk.CellRendererText()
            if index == len(cell["columns"]) - 1:
                renderer.set_property("xalign", 1.0)
            view.append_column(Gtk.TreeViewColumn(title, renderer, markup=index))
        view.get_selection().unselect_all()
        return view
    raise ValueError(kind)


def show(scene):
    global window
    if window is not None:
        window.destroy()
    settings = Gtk.Settings.get_default()
    settings.set_property("gtk-application-prefer-dark-theme", scene.get("dark", False))
    css.load_from_data(("* { font-family: \"%s\"; font-size: %dpt; }\n"
                        ".hidden-text text { color: transparent; }\n" % (scene["font"], scene["size"])).encode())
    window = Gtk.Window(title=scene.get("title", "Player"))
    header = Gtk.HeaderBar(title=scene.get("title", "Player"), show_close_button=True)
    window.set_titlebar(header)
    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=scene.get("spacing", 8))
    box.set_border_width(14)
    for row in scene["rows"]:
        line = Gtk.Box(orientation=Gtk.Orientation.HORIZONTAL, spacing=scene.get("gap", 10))
        for cell in row:
            line.pack_start(make_cell(cell), cell.get("expand", False), True, 0)
        box.pack_start(line, False, False, 0)
    window.add(box)
    window.move(0, 0)
    window.show_all()
    GLib.timeout_add(150, drawn)


def drawn():
    sys.stdout.write("drawn\n")
    sys.stdout.flush()
    return False


def on_input(source, condition):
    line = sys.stdin.readline()
    if not line:
        Gtk.main_quit()
        return False
    show(json.loads(line))
    return True


def main():
    settings = Gtk.Settings.get_default()
    settings.set_property("gtk-enable-animations", False)
    settings.set_property("gtk-cursor-blink", False)
    Gtk.StyleContext.add_provider_for_screen(window_screen(), css, Gtk.STYLE_PROVIDER_PRIORITY_USER)
    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_input)
    Gtk.main()


def window_screen():
    from gi.repository import Gdk
    return Gdk.Screen.get_default()


if __name__ == "__main__":
    main()
