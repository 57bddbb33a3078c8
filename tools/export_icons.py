#!/usr/bin/python3
"""Writes the application icon at every size clienticon.ico holds as PNG
files of the hicolor icon theme, for the desktop menu:

    packaging/linux/icons/<N>x<N>/apps/kestrune-launcher.png

Run again after tools/gen_artwork.py has redrawn the icon; --check fails
when the committed files differ from a fresh export. Needs Pillow (Debian:
python3-pil)."""

import argparse
import io
import sys
from pathlib import Path

from PIL import Image

ROOT = Path(__file__).resolve().parent.parent
ICON = ROOT / "src" / "resources" / "images" / "clienticon.ico"
THEME = ROOT / "packaging" / "linux" / "icons"
NAME = "kestrune-launcher.png"


def exported():
    """(relative path, PNG bytes) for every size of the icon."""
    ico = Image.open(ICON)
    for width, height in sorted(ico.info["sizes"]):
        ico.size = (width, height)
        picture = ico.copy().convert("RGBA")
        out = io.BytesIO()
        picture.save(out, format="PNG", optimize=True)
        yield Path(f"{width}x{height}") / "apps" / NAME, out.getvalue()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()
    stale = []
    for relative, data in exported():
        path = THEME / relative
        if args.check:
            if not path.is_file() or path.read_bytes() != data:
                stale.append(str(relative))
            continue
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
    for relative in stale:
        print("differs from a fresh export: " + relative, file=sys.stderr)
    return 1 if stale else 0


if __name__ == "__main__":
    sys.exit(main())
