#!/usr/bin/env python3
"""Writes src/window/testform.ui, the Qt Designer form of the launcher window.

The form is a fixed tree of absolutely placed widgets whose names, geometry and
style sheets the window's code depends on, so it is kept here as a table and
the .ui file is generated from it rather than edited in Designer.  Run it by
hand after changing the table and commit both files:

    python3 tools/gen_testform_ui.py

Standard library only.
"""

import sys
from pathlib import Path
from xml.sax.saxutils import escape

REPO = Path(__file__).resolve().parent.parent
OUTPUT = REPO / "src" / "window" / "testform.ui"

WINDOW_TITLE = "Kestrune Launcher"

# Style sheets, written with Python's escapes so that \n, \t and \" read the
# same as the quoted sheets they were taken from; every blank counts.
_ACTION_BUTTON = (
    "QPushButton {width: 166; height: 58; border-image: "
    "url(\":/images/new_buttons/download.png\") 0 0 0 0 stretch;} "
    "QPushButton:disabled {width: 166; height: 58; border-image: "
    "url(\":/images/new_buttons/download-disabled.png\") 0 0 0 0 stretch;} "
    "QPushButton:hover {width: 166; height: 58; border-image: "
    "url(\":/images/new_buttons/download-hover.png\") 0 0 0 0 stretch;}"
)

STYLES = {
    "S1": "border:none;\nbackground-color: rgba(0, 0, 0, 76);",
    "S2": "border: none; background-color:none",
    "S3": "border: none;\nbackground-color: rgb(0,0,0,0);\nfont: 21px \"Lato\";\ncolor: rgb(255, 255, 255);\n",
    "S4": "background-color: rgb(7, 148, 208);",
    "S5": "border: none;\nbackground-color: rgb(0,0,0,0);\nfont: 18px \"Lato\";\ncolor: rgb(255, 255, 255);",
    "S6": "QPushButton {\n    border-image: url(\":/images/buttonClose.png\") 0 0 0 0 stretch;\n}",
    "S7": "QPushButton {\n    border-image: url(\":/images/buttonFullScreen.png\") 0 0 0 0 stretch;\n}",
    "S8": "QPushButton {\n    border-image: url(\":/images/buttonMinimize.png\") 0 0 0 0 stretch;\n}",
    "S9": "background-color:none;border:none;",
    "S10": "border: none;\nbackground-color: rgb(0,0,0,0);\nfont: 22px \"Lato\";\ncolor: rgb(100, 230, 100);",
    "S11": "color: white; background-color: rgba(0,0,0,0%);",
    "S12": "color:  green; background-color: rgba(0,0,0,0);",
    "S13": "border: none;",
    "S14": "border-color: rgb(140,140,140);\nborder-width: 1px; \nborder-style: inset;",
    "S15": "border-image: url(:/images/newsBig.png) 0 0 0 0 stretch stretch;",
    "S16": "border:none; background-color:rgb(0,0,0,76);",
    "S17": "border:none;\ncolor: rgb(140, 140, 140);\nfont: 15px \"Lato\";",
    "S18": "border:none;\ncolor: rgb(255,255,255);\nfont: 20px \"Lato\";",
    "S19": "border-image: url(:/images/newsMedium1.png) 0 0 0 0 stretch stretch;",
    "S20": "border:none;\ncolor: rgb(255,255,255);\nfont: 15px \"Lato\";",
    "S21": "border:none;\ncolor: rgb(140, 140, 140);\nfont: 13px \"Lato\";",
    "S22": "border-image: url(:/images/newsMedium2.png) 0 0 0 0 stretch stretch;",
    "S23": "border: none",
    "S24": "border-image: url(:/images/newsSmall1.png) 0 0 0 0 stretch stretch;",
    "S25": "border:none;\ncolor: rgb(7, 148, 208);\nfont: 13px \"Lato\";",
    "S26": "border:none;",
    "S27": "border-image: url(:/images/newsSmall2.png) 0 0 0 0 stretch stretch;",
    "S28": "border:none;\ncolor: rgb(255, 174, 0);\nfont: 13px \"Lato\";",
    "S29": "border-image: url(:/images/newsSmall3.png) 0 0 0 0 stretch stretch;",
    "S30": "border: none;\n",
    "S31": "image: url(:/images/rightArrow.png);",
    "S32": "image: url(:/images/leftArrow.png);",
    "S33": "color: rgb(255,255,255);\nfont: 30px \"Lato Bold\";",
    "S34": "color: rgb(255,255,255);\nfont: 15px \"Lato\";\n",
    "S35": "QPushButton {\n\timage: url(:/images/facebook.png);\n}\n\n/*QPushButton:hover {\n\timage: url(:/images/facebookHover.png);\n};*/",
    "S36": "QPushButton {\n\timage: url(:/images/discord.png);\n}\n\n/*QPushButton:hover {\n\timage: url(:/images/discordHover.png);\n};*/",
    "S37": "border-image: url(:/images/slideActive.png) 0 0 0 0 stretch;",
    "S38": "border-image: url(:/images/slidePassive.png) 0 0 0 0 stretch;",
    "S39": "\nborder-image: url(:/images/slidePassive.png) 0 0 0 0 stretch;",
    "S40": "color: rgb(7, 148, 208);\nbackground-color: rgb(0, 0, 0);",
    "S41": "color: rgb(255,255,255);\nfont: 15px \"Lato\";",
    "S42": _ACTION_BUTTON,
    "S43": _ACTION_BUTTON.replace("download", "play"),
    "S44": _ACTION_BUTTON.replace("download", "update"),
    "S45": "/*background-image: url(:/images/bg_new.jpg);*/\nborder-image: url(:/images/bg_new.jpg) 0 0 0 0 stretch stretch;",
    "S46": "QGroupBox#serverButtonsGroup {\n    border-image: url(\":/images/servers_nobutton_dark.jpg\") 0 0 0 0 stretch;\n}\n",
    "S47": "color: white;",
    "S48": "color: white",
}

# Widget fonts, as Designer writes them: (element, value) in Designer's order.
FONTS = {
    "F1": [("family", "Lato"), ("weight", "50"), ("italic", "false"), ("bold", "false")],
    "F2": [("underline", "false")],
    "F3": [("pointsize", "8")],
    "F4": [("weight", "75"), ("bold", "true")],
    "F5": [("pointsize", "8"), ("weight", "75"), ("bold", "true")],
    "F6": [("pointsize", "12")],
    "F7": [("pointsize", "20")],
}

ALIGNMENTS = {
    "right": "Qt::AlignRight|Qt::AlignTrailing|Qt::AlignVCenter",
    "left": "Qt::AlignLeading|Qt::AlignLeft|Qt::AlignVCenter",
    "centre": "Qt::AlignCenter",
    "topLeft": "Qt::AlignLeading|Qt::AlignLeft|Qt::AlignTop",
}

# Texts that the player reads; every other label, button and group box gets an
# empty one.  The placeholders are replaced at run time.
TEXTS = {
    "btnHome": "HOME",
    "btnHome_2": "HOME",
    "btnNews": "NEWS",
    "btnNews_2": "NEWS",
    "btnSelectServer": "SELECT SERVER",
    "labelClient": "Official",
    "labelClientVersion": "(2.1.4)",
    "downloadProgressText": "text",
    "rememberCheckBox": "Remember my selection",
    "labelConnecting": "Connecting to server...",
}

# Short keys for the last column of the table.
HAND = {"cursor": "PointingHandCursor"}
OPEN_HAND = {"cursor": "OpenHandCursor"}
NO_FOCUS = {"cursor": "PointingHandCursor", "focus": "NoFocus"}
LINE = {"policy": ("Fixed", "Fixed"), "font": "F2", "line": True}
ACTION = {"policy": ("Fixed", "Fixed"), "cursor": "PointingHandCursor", "iconSize": (177, 62)}
F1 = {"font": "F1"}
NONE = {}

# One row per widget, in creation order.  px is the pixel size inside the
# sheet's "font:" part; the window's scaling reads it back from the sheet, so
# the generator checks that the two agree.
# Columns: name, class, parent, x, y, w, h, style, px, other.
WIDGETS = [
    ("mainwindow", "QWidget", None, None, None, None, None, None, None, NONE),
    ("_menubar", "QGroupBox", "mainwindow", 0, 0, 971, 85, "S1", None, NONE),
    ("btnNewsGroupActive", "QGroupBox", "_menubar", 555, 0, 127, 63, "S2", None, HAND),
    ("btnNews", "QPushButton", "btnNewsGroupActive", 0, 0, 128, 63, "S3", 21, F1),
    ("lineNews", "QFrame", "btnNewsGroupActive", 32, 60, 65, 3, "S4", None, LINE),
    ("btnHomeGroupActive", "QGroupBox", "_menubar", 428, 0, 127, 63, "S2", None, HAND),
    ("btnHome", "QPushButton", "btnHomeGroupActive", 0, 0, 128, 63, "S3", 21, F1),
    ("lineHome", "QFrame", "btnHomeGroupActive", 32, 60, 65, 3, "S4", None, LINE),
    ("btnHomeGroup", "QGroupBox", "_menubar", 428, 0, 127, 63, "S2", None, HAND),
    ("btnHome_2", "QPushButton", "btnHomeGroup", 0, 0, 128, 63, "S5", 18, F1),
    ("btnNewsGroup", "QGroupBox", "_menubar", 555, 0, 127, 63, "S2", None, HAND),
    ("btnNews_2", "QPushButton", "btnNewsGroup", 0, 0, 128, 63, "S5", 18, F1),
    ("btnClose_", "QPushButton", "_menubar", 950, 10, 10, 8, "S6", None, HAND),
    ("btnFullscreen_", "QPushButton", "_menubar", 930, 10, 10, 8, "S7", None, NO_FOCUS),
    ("btnMinimize_", "QPushButton", "_menubar", 910, 13, 9, 3, "S8", None, NO_FOCUS),
    ("btnClose", "QPushButton", "_menubar", 949, 8, 12, 12, "S9", None, HAND),
    ("btnFullscreen", "QPushButton", "_menubar", 929, 8, 12, 12, "S9", None, NO_FOCUS),
    ("btnMinimize", "QPushButton", "_menubar", 909, 8, 12, 12, "S9", None, NO_FOCUS),
    ("btnSelectServer", "QPushButton", "_menubar", 690, 0, 201, 63, "S10", 22, F1),
    ("labelClient", "QLabel", "_menubar", 85, 56, 111, 34, "S11", None, {"font": "F3", "align": "right"}),
    ("labelServer", "QLabel", "_menubar", 120, 4, 144, 67, None, None, {"font": "F4", "align": "centre"}),
    ("labelClientVersion", "QLabel", "_menubar", 200, 56, 121, 34, "S12", None, {"font": "F5", "align": "left"}),
    ("contents", "QGroupBox", "mainwindow", 0, 63, 974, 508, "S13", None, NONE),
    ("contentNews", "QGroupBox", "contents", 0, 0, 974, 508, "S13", None, NONE),
    ("newsBig", "QGroupBox", "contentNews", 67, 33, 559, 319, "S14", None, NONE),
    ("newsBigBackground", "QLabel", "newsBig", 0, 0, 559, 319, "S15", None, {"policy": ("Expanding", "Expanding")}),
    ("downSection", "QLabel", "newsBig", 0, 248, 559, 71, "S16", None, NONE),
    ("titleNewsBig", "QLabel", "newsBig", 8, 256, 500, 20, "S17", 15, F1),
    ("subtitleNewsBig", "QLabel", "newsBig", 8, 283, 500, 20, "S18", 20, F1),
    ("newsMedium1", "QGroupBox", "contentNews", 632, 33, 276, 157, "S14", None, NONE),
    ("newsMedium1Background", "QLabel", "newsMedium1", 0, 0, 276, 157, "S19", None, NONE),
    ("downSection_2", "QLabel", "newsMedium1", 0, 111, 559, 46, "S16", None, NONE),
    ("subtitleNewsMedium1", "QLabel", "newsMedium1", 6, 132, 500, 20, "S20", 15, F1),
    ("titleNewsMedium1", "QLabel", "newsMedium1", 6, 117, 500, 15, "S21", 13, F1),
    ("newsMedium2", "QGroupBox", "contentNews", 632, 195, 276, 157, "S14", None, NONE),
    ("newsMedium2Background", "QLabel", "newsMedium2", 0, 0, 276, 157, "S22", None, NONE),
    ("titleNewsMedium2", "QLabel", "newsMedium2", 6, 117, 500, 15, "S21", 13, F1),
    ("subtitleNewsMedium2", "QLabel", "newsMedium2", 6, 132, 500, 20, "S20", 15, F1),
    ("downSection_3", "QLabel", "newsMedium2", 0, 111, 559, 46, "S16", None, NONE),
    ("newsSmall1", "QGroupBox", "contentNews", 67, 358, 276, 75, "S23", None, NONE),
    ("backgroundGroup", "QGroupBox", "newsSmall1", 0, 0, 138, 75, "S14", None, NONE),
    ("newsSmall1Background", "QLabel", "backgroundGroup", 0, 0, 138, 75, "S24", None, NONE),
    ("titleNewsSmall1", "QLabel", "newsSmall1", 144, 0, 200, 15, "S20", 15, F1),
    ("subtitleNewsSmall1", "QLabel", "newsSmall1", 144, 18, 500, 13, "S25", 13, F1),
    ("newsSmall2", "QGroupBox", "contentNews", 350, 358, 276, 75, "S26", None, NONE),
    ("backgroundGroup_2", "QGroupBox", "newsSmall2", 0, 0, 138, 75, "S14", None, NONE),
    ("newsSmall2Background", "QLabel", "backgroundGroup_2", 0, 0, 138, 75, "S27", None, NONE),
    ("subtitleNewsSmall2", "QLabel", "newsSmall2", 144, 18, 500, 13, "S28", 13, F1),
    ("titleNewsSmall2", "QLabel", "newsSmall2", 144, 0, 200, 15, "S20", 15, F1),
    ("newsSmall3", "QGroupBox", "contentNews", 632, 358, 276, 75, "S26", None, NONE),
    ("backgroundGroup_3", "QGroupBox", "newsSmall3", 0, 0, 138, 75, "S14", None, NONE),
    ("newsSmall3Background", "QLabel", "backgroundGroup_3", 0, 0, 138, 75, "S29", None, NONE),
    ("subtitleNewsSmall3", "QLabel", "newsSmall3", 144, 18, 500, 13, "S25", 13, F1),
    ("titleNewsSmall3", "QLabel", "newsSmall3", 144, 0, 200, 15, "S20", 15, F1),
    ("btnNewsBig", "QPushButton", "contentNews", 67, 33, 559, 319, "S26", None, HAND),
    ("btnNewsMedium1", "QPushButton", "contentNews", 632, 33, 276, 157, "S26", None, HAND),
    ("btnNewsMedium2", "QPushButton", "contentNews", 632, 195, 276, 157, "S26", None, HAND),
    ("btnNewsSmall1", "QPushButton", "contentNews", 67, 358, 276, 75, "S26", None, HAND),
    ("btnNewsSmall2", "QPushButton", "contentNews", 350, 358, 276, 75, "S26", None, HAND),
    ("btnNewsSmall3", "QPushButton", "contentNews", 632, 358, 276, 75, "S26", None, HAND),
    ("contentHome", "QGroupBox", "contents", 0, 0, 974, 508, "S30", None, {"policy": ("Expanding", "Expanding")}),
    ("homeNewsImage", "QGroupBox", "contentHome", 67, 34, 325, 325, "S14", None, OPEN_HAND),
    ("homeNewsImageBackground", "QLabel", "homeNewsImage", 0, 0, 325, 325, None, None, HAND),
    ("homeNewsImageBackground3", "QLabel", "homeNewsImage", 0, 0, 325, 325, None, None, HAND),
    ("homeNewsImageBackground2", "QLabel", "homeNewsImage", 0, 0, 325, 325, None, None, HAND),
    ("btnRight", "QPushButton", "contentHome", 413, 180, 12, 34, "S31", None, HAND),
    ("btnLeft", "QPushButton", "contentHome", 34, 180, 12, 34, "S32", None, HAND),
    ("homeNewsTitle", "QLabel", "contentHome", 458, 34, 339, 36, "S33", 30, NONE),
    ("homeNewsDescription", "QLabel", "contentHome", 458, 79, 339, 235, "S34", 15, {"align": "topLeft", "wrap": True}),
    ("btnFacebook", "QPushButton", "contentHome", 459, 318, 40, 40, "S35", None, HAND),
    ("btnDiscord", "QPushButton", "contentHome", 515, 318, 40, 45, "S36", None, HAND),
    ("slideGroup", "QGroupBox", "contentHome", 210, 372, 37, 9, None, None, NONE),
    ("slide1", "QLabel", "slideGroup", 0, 0, 9, 9, "S37", None, NONE),
    ("slide2", "QLabel", "slideGroup", 14, 0, 9, 9, "S37", None, NONE),
    ("slide3", "QLabel", "slideGroup", 28, 0, 9, 9, "S37", None, NONE),
    ("slideGroupPassive", "QGroupBox", "contentHome", 210, 372, 37, 9, None, None, NONE),
    ("slidePassive1", "QLabel", "slideGroupPassive", 0, 0, 9, 9, "S38", None, NONE),
    ("slidePassive2", "QLabel", "slideGroupPassive", 14, 0, 9, 9, "S39", None, NONE),
    ("slidePassive3", "QLabel", "slideGroupPassive", 28, 0, 9, 9, "S38", None, NONE),
    ("downloadProgressBar", "QProgressBar", "contentHome", 67, 412, 663, 9, "S40", None, {"progress": 24}),
    ("downloadProgressText", "QLabel", "contentHome", 67, 425, 663, 20, "S41", 15, NONE),
    ("btnHomeNews", "QPushButton", "contentHome", 67, 34, 325, 325, "S26", None, HAND),
    ("homeNewsDescription2", "QLabel", "contentHome", 458, 79, 339, 235, "S34", 15, {"align": "topLeft", "wrap": True}),
    ("homeNewsTitle2", "QLabel", "contentHome", 458, 34, 339, 36, "S33", 30, NONE),
    ("homeNewsDescription3", "QLabel", "contentHome", 458, 79, 339, 235, "S34", 15, {"align": "topLeft", "wrap": True}),
    ("homeNewsTitle3", "QLabel", "contentHome", 458, 34, 339, 36, "S33", 30, NONE),
    ("btnDownload", "QPushButton", "contentHome", 730, 400, 196, 81, "S42", None, ACTION),
    ("btnPlay", "QPushButton", "contentHome", 730, 400, 196, 81, "S43", None, ACTION),
    ("btnUpdate", "QPushButton", "contentHome", 730, 400, 196, 81, "S44", None, ACTION),
    ("btnPlay_2", "QPushButton", "contentHome", 510, 400, 196, 81, "S43", None, ACTION),
    ("backgroundImage", "QLabel", "mainwindow", 0, 0, 974, 571, "S45", None, NONE),
    ("serverButtonsGroup", "QGroupBox", "mainwindow", 0, 0, 974, 571, "S46", None, NONE),
    ("btnCloseIntro", "QPushButton", "serverButtonsGroup", 931, 10, 25, 25, "S6", None, HAND),
    ("rememberCheckBox", "QCheckBox", "serverButtonsGroup", 710, 530, 241, 20, "S47", None, {"font": "F6", "checked": True}),
    ("labelConnecting", "QLabel", "serverButtonsGroup", 260, 180, 481, 181, "S48", None, {"font": "F7", "align": "centre"}),
]

# Bottom-to-top order of the siblings that are not stacked in creation order.
# uic turns each list into raise() calls in list order, so every list names all
# children of its parent.
_MENUBAR_ORDER = [
    "btnNewsGroupActive", "btnHomeGroupActive", "btnHomeGroup", "btnNewsGroup",
    "btnClose_", "btnFullscreen_", "btnMinimize_", "btnClose", "btnFullscreen",
    "btnMinimize", "btnSelectServer", "labelClient", "labelClientVersion", "labelServer",
]
STACKING = {
    "mainwindow": ["backgroundImage", "_menubar", "contents", "serverButtonsGroup"],
    "_menubar": _MENUBAR_ORDER,
    "contents": ["contentHome", "contentNews"],
    "newsBig": ["newsBigBackground", "downSection", "subtitleNewsBig", "titleNewsBig"],
    "newsMedium2": ["newsMedium2Background", "downSection_3", "subtitleNewsMedium2", "titleNewsMedium2"],
    "homeNewsImage": ["homeNewsImageBackground3", "homeNewsImageBackground2", "homeNewsImageBackground"],
}

TEXT_CLASSES = {"QLabel": "text", "QPushButton": "text", "QCheckBox": "text", "QGroupBox": "title"}

EXPECTED_WIDGETS = 95


class Writer:
    """Emits XML with Designer's one-blank indentation."""

    def __init__(self):
        self.lines = []
        self.depth = 0

    def line(self, text):
        self.lines.append(" " * self.depth + text)

    def open(self, tag):
        self.line(tag)
        self.depth += 1

    def close(self, tag):
        self.depth -= 1
        self.line(tag)

    def leaf(self, tag, value, attrs=""):
        self.line("<%s%s>%s</%s>" % (tag, attrs, text(value), tag))

    def prop(self, name):
        return _Property(self, name)


class _Property:
    def __init__(self, writer, name):
        self.writer = writer
        self.name = name

    def __enter__(self):
        self.writer.open('<property name="%s">' % self.name)
        return self.writer

    def __exit__(self, *exc):
        self.writer.close("</property>")
        return False


def text(value):
    # Designer escapes quotes in element text as well as in attributes.
    return escape(str(value), {'"': "&quot;"})


def write_string(w, name, value, translatable):
    notr = "" if translatable else ' notr="true"'
    with w.prop(name):
        if value:
            w.leaf("string", value, notr)
        else:
            w.line("<string%s/>" % notr)


def write_rect(w, x, y, width, height):
    with w.prop("geometry"):
        w.open("<rect>")
        for tag, value in (("x", x), ("y", y), ("width", width), ("height", height)):
            w.leaf(tag, value)
        w.close("</rect>")


def write_size(w, name, width, height):
    with w.prop(name):
        w.open("<size>")
        w.leaf("width", width)
        w.leaf("height", height)
        w.close("</size>")


def write_size_policy(w, horizontal, vertical):
    with w.prop("sizePolicy"):
        w.open('<sizepolicy hsizetype="%s" vsizetype="%s">' % (horizontal, vertical))
        w.leaf("horstretch", 0)
        w.leaf("verstretch", 0)
        w.close("</sizepolicy>")


def write_font(w, font_id):
    with w.prop("font"):
        w.open("<font>")
        for tag, value in FONTS[font_id]:
            w.leaf(tag, value)
        w.close("</font>")


def write_simple(w, name, kind, value):
    with w.prop(name):
        w.leaf(kind, value)


def write_properties(w, row):
    name, cls, _parent, x, y, width, height, style, _px, other = row
    write_rect(w, x, y, width, height)
    if "policy" in other:
        write_size_policy(w, *other["policy"])
    if "font" in other:
        write_font(w, other["font"])
    if "cursor" in other:
        write_simple(w, "cursor", "cursorShape", other["cursor"])
    if "focus" in other:
        write_simple(w, "focusPolicy", "enum", "Qt::" + other["focus"])
    if style:
        write_string(w, "styleSheet", STYLES[style], translatable=False)
    if other.get("line"):
        write_simple(w, "frameShape", "enum", "QFrame::HLine")
        write_simple(w, "frameShadow", "enum", "QFrame::Sunken")
        write_simple(w, "lineWidth", "number", 0)
    if cls in TEXT_CLASSES:
        write_string(w, TEXT_CLASSES[cls], TEXTS.get(name, ""), translatable=True)
    if "iconSize" in other:
        write_size(w, "iconSize", *other["iconSize"])
    if other.get("checked"):
        write_simple(w, "checked", "bool", "true")
    if "align" in other:
        write_simple(w, "alignment", "set", ALIGNMENTS[other["align"]])
    if other.get("wrap"):
        write_simple(w, "wordWrap", "bool", "true")
    if "progress" in other:
        write_simple(w, "value", "number", other["progress"])
        write_simple(w, "textVisible", "bool", "false")


def children_of(parent):
    return [row for row in WIDGETS if row[2] == parent]


def write_widget(w, row):
    name, cls = row[0], row[1]
    w.open('<widget class="%s" name="%s">' % (cls, name))
    if row[2] is not None:
        write_properties(w, row)
    for child in children_of(name):
        write_widget(w, child)
    for sibling in STACKING.get(name, []):
        w.leaf("zorder", sibling)
    w.close("</widget>")


def write_form():
    w = Writer()
    w.line('<?xml version="1.0" encoding="UTF-8"?>')
    w.open('<ui version="4.0">')
    w.leaf("class", "testform")
    w.open('<widget class="QMainWindow" name="testform">')
    write_rect(w, 0, 0, 974, 571)
    write_size_policy(w, "Preferred", "Preferred")
    write_size(w, "minimumSize", 487, 286)
    write_size(w, "maximumSize", 99999, 99999)
    write_string(w, "windowTitle", WINDOW_TITLE, translatable=True)
    write_string(w, "styleSheet", "", translatable=False)
    write_widget(w, WIDGETS[0])
    w.close("</widget>")
    w.line("<resources/>")
    w.line("<connections/>")
    w.close("</ui>")
    return "\n".join(w.lines) + "\n"


def font_px(sheet):
    """The number the window's scaling reads from a sheet, or None without one."""
    start = sheet.find("font:")
    if start < 0:
        return None
    end = sheet.find("px")
    return int(sheet[start + 6 : end])


def check_table():
    problems = []
    names = [row[0] for row in WIDGETS]
    if len(names) != EXPECTED_WIDGETS:
        problems.append("%d widgets, expected %d" % (len(names), EXPECTED_WIDGETS))
    if len(set(names)) != len(names):
        problems.append("duplicate object names")
    created = set()
    for name, cls, parent, *_rest in WIDGETS:
        if parent is not None and parent not in created:
            problems.append("%s is created before its parent %s" % (name, parent))
        created.add(name)
    for name, _cls, _parent, _x, _y, _w, _h, style, px, _other in WIDGETS:
        found = font_px(STYLES[style]) if style else None
        if found != px:
            problems.append("%s: sheet font size %s, table says %s" % (name, found, px))
    if _ACTION_BUTTON.count("download") != 3:
        problems.append("the action button sheet must name its picture three times")
    for parent, order in STACKING.items():
        if sorted(order) != sorted(row[0] for row in children_of(parent)):
            problems.append("stacking of %s does not list exactly its children" % parent)
    for name in TEXTS:
        if name not in names:
            problems.append("text for unknown widget %s" % name)
    return problems


def main():
    problems = check_table()
    if problems:
        for problem in problems:
            print("gen_testform_ui: " + problem, file=sys.stderr)
        return 1
    OUTPUT.parent.mkdir(parents=True, exist_ok=True)
    OUTPUT.write_text(write_form(), encoding="utf-8", newline="\n")
    print("wrote %s" % OUTPUT.relative_to(REPO))
    return 0


if __name__ == "__main__":
    sys.exit(main())
