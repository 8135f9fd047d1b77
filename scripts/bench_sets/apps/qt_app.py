"""A Qt 5 program that shows the screens the generator asks for, one window at a time, at the top left.

Each line on standard input is a JSON scene: a font, a style, a palette and rows of cells (a label, an LCD
number, or a table with columns). A cell whose "hide" is true keeps its place but draws no ink. After the
window has been drawn, "drawn" is written on standard output.
"""
import json
import sys

from PyQt5.QtCore import QSocketNotifier, Qt, QTimer
from PyQt5.QtGui import QBrush, QColor, QFont, QPalette
from PyQt5.QtWidgets import (QApplication, QHBoxLayout, QHeaderView, QLabel, QLCDNumber, QTableWidget,
                             QTableWidgetItem, QVBoxLayout, QWidget)

TRANSPARENT = QColor(0, 0, 0, 0)


def make_cell(cell, font):
    kind = cell.get("kind", "label")
    if kind == "label":
        label = QLabel()
        label.setTextFormat(Qt.RichText)
        style = "font-size:%dpt;" % cell["size"] if cell.get("size") else ""
        if cell.get("weight") == "bold":
            style += "font-weight:bold;"
        if cell.get("hide"):
            style += "color:transparent;"
        elif cell.get("colour"):
            style += "color:%s;" % cell["colour"]
        text = cell["text"].replace("&", "&amp;").replace("<", "&lt;")
        label.setText('<span style="%s">%s</span>' % (style, text.replace(" ", "&nbsp;")))
        return label
    if kind == "lcd":
        lcd = QLCDNumber(len(cell["text"]))
        lcd.setSegmentStyle({"flat": QLCDNumber.Flat, "filled": QLCDNumber.Filled,
                             "outline": QLCDNumber.Outline}[cell.get("segments", "flat")])
        lcd.setFrameShape(QLCDNumber.NoFrame)
        lcd.display(" " * len(cell["text"]) if cell.get("hide") else cell["text"])
        lcd.setMinimumSize(cell.get("width", 240), cell.get("height", 80))
        return lcd
    if kind == "table":
        table = QTableWidget(len(cell["rows"]), len(cell["columns"]))
        table.setHorizontalHeaderLabels(cell["columns"])
        table.verticalHeader().setVisible(False)
        table.setShowGrid(cell.get("grid", False))
        table.setFocusPolicy(Qt.NoFocus)
        for r, row in enumerate(cell["rows"]):
            for c, value in enumerate(row):
                item = QTableWidgetItem(value["text"])
                if c == len(cell["columns"]) - 1:
                    item.setTextAlignment(Qt.AlignRight | Qt.AlignVCenter)
                if value.get("hide"):
                    item.setForeground(QBrush(TRANSPARENT))
                table.setItem(r, c, item)
        table.resizeColumnsToContents()
        table.horizontalHeader().setSectionResizeMode(1, QHeaderView.Stretch)
        table.setMinimumSize(cell.get("width", 460), 30 + 26 * len(cell["rows"]))
        return table
    raise ValueError(kind)


class Shower:
    def __init__(self, app):
        self.app = app
        self.window = None
        self.notifier = QSocketNotifier(sys.stdin.fileno(), QSocketNotifier.Read)
        self.notifier.activated.connect(self.on_input)

    def on_input(self):
        line = sys.stdin.readline()
        if not line:
            self.app.quit()
            return
        self.show(json.loads(line))

    def show(self, scene):
        if self.window is not None:
            self.window.close()
            self.window.deleteLater()
        self.app.setStyle(scene.get("style", "Fusion"))
        palette = self.app.style().standardPalette()
        if scene.get("dark"):
            for role, colour in ((QPalette.Window, "#2b2b2b"), (QPalette.WindowText, "#e8e8e8"),
                                 (QPalette.Base, "#1e1e1e"), (QPalette.Text, "#e8e8e8"),
                                 (QPalette.Button, "#353535"), (QPalette.ButtonText, "#e8e8e8")):
                palette.setColor(role, QColor(colour))
        self.app.setPalette(palette)
        font = QFont(scene["font"], scene["size"])
        self.app.setFont(font)
        window = QWidget()
        window.setWindowFlags(Qt.FramelessWindowHint)
        layout = QVBoxLayout(window)
        layout.setContentsMargins(14, 14, 14, 14)
        for row in scene["rows"]:
            line = QHBoxLayout()
            for cell in row:
                line.addWidget(make_cell(cell, font))
            line.addStretch(1)
            layout.addLayout(line)
        window.move(0, 0)
        window.show()
        self.window = window
        QTimer.singleShot(200, self.drawn)

    def drawn(self):
        sys.stdout.write("drawn\n")
        sys.stdout.flush()


def main():
    app = QApplication(sys.argv[:1])
    shower = Shower(app)  # noqa: F841 (kept alive by the event loop)
    sys.exit(app.exec_())


if __name__ == "__main__":
    main()
