#!/usr/bin/python3
"""Makes the launcher's bundled faces from the full Lato faces in tools/fonts/.

The launcher's texts are European: the subsets keep Basic Latin, Latin-1,
Latin Extended-A, General Punctuation, the euro sign and the Latin
ligatures, with every layout
feature (kerning, ligatures) and the hinting, so those texts render exactly
as with the full faces. Texts in other scripts fall back to a system font.

Lato carries the Reserved Font Name "Lato" under the SIL Open Font License,
and a subset is a modified version, so the subsets are renamed; their name
tables keep the copyright and licence records, and OFL.txt goes beside them.

Run from anywhere; the output is the same on every run (fontTools keeps the
faces' own timestamps):

    tools/subset_fonts.py            # writes src/resources/fonts/
    tools/subset_fonts.py --check    # fails when the committed subsets differ
"""

import argparse
import filecmp
import os
import shutil
import subprocess
import sys
import tempfile

from fontTools.ttLib import TTFont

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCE = os.path.join(ROOT, "tools", "fonts")
TARGET = os.path.join(ROOT, "src", "resources", "fonts")

UNICODES = ",".join([
    "U+0020-007E",  # Basic Latin
    "U+00A0-00FF",  # Latin-1 Supplement
    "U+0100-017F",  # Latin Extended-A
    "U+2000-206F",  # General Punctuation
    "U+20AC",       # euro sign
    # The Latin ligatures (fi, fl, ...) that the layout features put in.
    # Reached through the character map, they are hinted as Latin text, as
    # in the full face; without it they come out blurred differently.
    "U+FB00-FB06",
])

FAMILY = "Kestrune Sans"

# source file -> (output file, legacy family, style, typographic family, style)
FACES = {
    "Lato-Regular.ttf": ("KestruneSans-Regular.ttf", FAMILY, "Regular", None, None),
    "Lato-Bold.ttf": ("KestruneSans-Bold.ttf", FAMILY, "Bold", None, None),
    # Lato's heavy weight is a family of its own for older software; the
    # launcher's "Lato Bold" titles rely on that.
    "Lato-Heavy.ttf": ("KestruneSans-Heavy.ttf", FAMILY + " Heavy", "Regular", FAMILY, "Heavy"),
}


def subset(source, target):
    subprocess.run(
        [
            "pyftsubset", source,
            "--output-file=" + target,
            "--unicodes=" + UNICODES,
            "--layout-features=*",
            "--name-IDs=*",
            "--name-legacy",
            "--name-languages=*",
            "--notdef-outline",
            "--no-recalc-timestamp",
        ],
        check=True,
    )


def rename(path, family, style, typo_family, typo_style):
    font = TTFont(path, recalcTimestamp=False)
    names = font["name"]
    full = family if style == "Regular" else family + " " + style
    postscript = (typo_family or family).replace(" ", "") + "-" + (typo_style or style)
    version = names.getDebugName(5) or ""
    wanted = {
        1: family,
        2: style,
        3: postscript + ";" + version,
        4: full,
        6: postscript,
    }
    if typo_family:
        wanted[16] = typo_family
        wanted[17] = typo_style
    for record in list(names.names):
        if record.nameID in wanted:
            record.string = wanted[record.nameID]
        elif record.nameID in (16, 17, 18, 21, 22):
            names.names.remove(record)
    font.save(path)


def build(target):
    os.makedirs(target, exist_ok=True)
    for source, (output, family, style, typo_family, typo_style) in FACES.items():
        path = os.path.join(target, output)
        subset(os.path.join(SOURCE, source), path)
        rename(path, family, style, typo_family, typo_style)
    shutil.copyfile(os.path.join(SOURCE, "OFL.txt"), os.path.join(target, "OFL.txt"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true",
                        help="compare with the committed subsets instead of writing them")
    args = parser.parse_args()
    if not args.check:
        build(TARGET)
        return 0
    with tempfile.TemporaryDirectory() as scratch:
        build(scratch)
        differ = [name for name in sorted(os.listdir(scratch))
                  if not filecmp.cmp(os.path.join(scratch, name),
                                     os.path.join(TARGET, name), shallow=False)]
    for name in differ:
        print("differs from a fresh subset: " + name, file=sys.stderr)
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
