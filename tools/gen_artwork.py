#!/usr/bin/env python3
"""Draws the launcher's built-in pictures and the demo server's pictures.

Everything is procedural (gradients, noise, polygons and the bundled Lato
faces), so the artwork carries no third-party material and can be redrawn at
any time.  Random choices come from seeded generators, so a rerun writes the
same files byte for byte and leaves version control quiet.

Shapes are drawn at a multiple of the final size and scaled down with a
Lanczos filter: that is the antialiasing for every edge and glyph.

Usage (needs Pillow; on Debian the python3-pil package):
    python3 tools/gen_artwork.py            # built-in images and demo pictures
    python3 tools/gen_artwork.py --only builtin
    python3 tools/gen_artwork.py --only demo
"""

import argparse
import math
import random
import sys
from pathlib import Path

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

ROOT = Path(__file__).resolve().parent.parent
FONT_REGULAR = ROOT / "tools" / "fonts" / "Lato-Regular.ttf"
FONT_BOLD = ROOT / "tools" / "fonts" / "Lato-Bold.ttf"
IMAGES_DIR = ROOT / "src" / "resources" / "images"
BUTTONS_DIR = IMAGES_DIR / "new_buttons"
DEMO_DIR = ROOT / "demo" / "release"
DEMO_NEWS_DIR = DEMO_DIR  # pictures lie beside the release file

# The form's own accent (progress bar, tab underline) anchors the palette.
ACCENT = (7, 148, 208)
ACCENT_LIGHT = (92, 200, 245)
NAVY_DEEP = (4, 9, 22)
GOLD = (242, 184, 64)
GOLD_LIGHT = (255, 226, 140)
WHITE = (255, 255, 255)


# --------------------------------------------------------------------------
# Colour and raster helpers
# --------------------------------------------------------------------------


def clamp(v, lo=0.0, hi=1.0):
    return lo if v < lo else hi if v > hi else v


def mix(c1, c2, t):
    """Linear blend of two colours of equal length."""
    return tuple(int(round(a + (b - a) * t)) for a, b in zip(c1, c2))


def smooth(t):
    t = clamp(t)
    return t * t * (3 - 2 * t)


def rgba(c, a=255):
    return tuple(c[:3]) + ((c[3],) if len(c) == 4 else (a,))


def sample_stops(stops, t):
    """Colour at t in a list of (position, colour) stops sorted by position."""
    if t <= stops[0][0]:
        return rgba(stops[0][1])
    for (t0, c0), (t1, c1) in zip(stops, stops[1:]):
        if t <= t1:
            u = 0.0 if t1 == t0 else (t - t0) / (t1 - t0)
            return mix(rgba(c0), rgba(c1), smooth(u))
    return rgba(stops[-1][1])


def gradient(size, stops, vertical=True):
    """RGBA image with a multi-stop gradient along one axis."""
    w, h = size
    n = h if vertical else w
    line = Image.new("RGBA", (1, n) if vertical else (n, 1))
    line.putdata([sample_stops(stops, i / max(1, n - 1)) for i in range(n)])
    return line.resize(size, Image.NEAREST)


def field(size, fn, div=4):
    """Greyscale mask from fn(x, y) -> 0..1, evaluated on a coarse grid.

    x and y are in the coordinates of the full-size mask; the coarse result is
    upscaled bicubically, which is plenty for soft light and shadow.
    """
    w, h = size
    gw, gh = max(2, w // div), max(2, h // div)
    data = []
    for j in range(gh):
        y = (j + 0.5) * h / gh
        for i in range(gw):
            x = (i + 0.5) * w / gw
            data.append(int(round(255 * clamp(fn(x, y)))))
    small = Image.new("L", (gw, gh))
    small.putdata(data)
    return small.resize(size, Image.BICUBIC)


def scale_mask(mask, factor):
    """Multiply a mask by a constant 0..1."""
    if factor >= 1.0:
        return mask
    return mask.point(lambda v: int(v * factor))


def noise(size, cells, seed, octaves=4, persistence=0.5, stretch=(1.0, 1.0)):
    """Smooth value noise (fractal sum of upscaled random grids) as a mask."""
    rng = random.Random(seed)
    w, h = size
    total = None
    weight_sum = 0.0
    amp = 1.0
    for octave in range(octaves):
        cx = max(2, int(cells * (2**octave) * stretch[0]))
        cy = max(2, int(cells * (2**octave) * stretch[1] * h / max(1, w)))
        grid = Image.frombytes("L", (cx, cy), rng.randbytes(cx * cy))
        layer = grid.resize(size, Image.BICUBIC)
        if total is None:
            total = layer
        else:
            total = Image.blend(total, layer, amp / (weight_sum + amp))
        weight_sum += amp
        amp *= persistence
    return total


def levels(mask, lo, hi, gamma=1.0):
    """Remap mask values so lo..hi spans 0..255 (with an optional curve)."""
    span = max(1, hi - lo)
    return mask.point(lambda v: int(255 * clamp((v - lo) / span) ** gamma))


def colour_layer(size, colour, mask, opacity=1.0):
    layer = Image.new("RGBA", size, rgba(colour))
    alpha = mask
    if len(colour) == 4:
        opacity *= colour[3] / 255
    layer.putalpha(scale_mask(alpha, opacity))
    return layer


def add_grain(img, amount, seed):
    """Fine monochrome grain: hides banding in the long soft gradients."""
    rng = random.Random(seed)
    w, h = img.size
    raw = Image.frombytes("L", (w, h), rng.randbytes(w * h))
    lut = [128 + int(round((v / 255 - 0.5) * 2 * amount)) for v in range(256)]
    grain = raw.point(lut)
    grain_rgb = Image.merge("RGB", (grain, grain, grain))
    alpha = img.getchannel("A") if img.mode == "RGBA" else None
    rgb = ImageChops.add(img.convert("RGB"), grain_rgb, 1.0, -128)
    if alpha is not None:
        rgb = rgb.convert("RGBA")
        rgb.putalpha(alpha)
    return rgb


def stroke_line(draw, p0, p1, width, fill=255):
    """A line with round caps (ImageDraw's own lines end square)."""
    draw.line([p0, p1], fill=fill, width=int(round(width)))
    r = width / 2
    for x, y in (p0, p1):
        draw.ellipse([x - r, y - r, x + r, y + r], fill=fill)


def stroke_path(draw, pts, width, fill=255):
    for a, b in zip(pts, pts[1:]):
        stroke_line(draw, a, b, width, fill)


def bezier(p0, p1, p2, p3, n=24):
    out = []
    for i in range(n + 1):
        t = i / n
        u = 1 - t
        out.append(
            (
                u**3 * p0[0] + 3 * u * u * t * p1[0] + 3 * u * t * t * p2[0] + t**3 * p3[0],
                u**3 * p0[1] + 3 * u * u * t * p1[1] + 3 * u * t * t * p2[1] + t**3 * p3[1],
            )
        )
    return out


def tapered(pts, w0, w1):
    """Polygon around a polyline whose width runs from w0 to w1."""
    return tapered_profile(pts, lambda t: w0 + (w1 - w0) * t)


def tapered_profile(pts, width_at):
    """Polygon around a polyline whose width is width_at(t), t from 0 to 1."""
    left, right = [], []
    n = len(pts)
    for i, (x, y) in enumerate(pts):
        a = pts[max(0, i - 1)]
        b = pts[min(n - 1, i + 1)]
        dx, dy = b[0] - a[0], b[1] - a[1]
        ln = math.hypot(dx, dy) or 1.0
        nx, ny = -dy / ln, dx / ln
        half = width_at(i / max(1, n - 1)) / 2
        left.append((x + nx * half, y + ny * half))
        right.append((x - nx * half, y - ny * half))
    return left + right[::-1]


def star_points(cx, cy, r_long, r_short, points=4, inner=0.18, rot=0.0):
    """A star whose main points (r_long) alternate with shorter ones (r_short)."""
    out = []
    steps = points * 2
    for k in range(steps * 2):
        ang = rot - math.pi / 2 + k * math.pi / steps
        if k % 2 == 1:
            r = inner * r_long
        elif (k // 2) % 2 == 0:
            r = r_long
        else:
            r = r_short
        out.append((cx + r * math.cos(ang), cy + r * math.sin(ang)))
    return out


def load_font(bold, px):
    return ImageFont.truetype(str(FONT_BOLD if bold else FONT_REGULAR), max(1, int(round(px))))


class Canvas:
    """An RGBA image drawn at ss times its final size.

    Coordinates passed to the helpers are in final pixels; the canvas scales
    them, so drawing code reads like the finished picture.
    """

    def __init__(self, w, h, ss=4, bg=(0, 0, 0, 0)):
        self.w, self.h, self.ss = w, h, ss
        self.size = (w * ss, h * ss)
        self.img = Image.new("RGBA", self.size, rgba(bg))

    def p(self, x, y):
        return (x * self.ss, y * self.ss)

    def pts(self, seq):
        return [(x * self.ss, y * self.ss) for x, y in seq]

    def box(self, x0, y0, x1, y1):
        return [x0 * self.ss, y0 * self.ss, x1 * self.ss, y1 * self.ss]

    def mask(self):
        return Image.new("L", self.size, 0)

    def draw_mask(self):
        m = self.mask()
        return m, ImageDraw.Draw(m)

    def blur(self, mask, radius):
        if radius <= 0:
            return mask
        return mask.filter(ImageFilter.GaussianBlur(radius * self.ss))

    def fill(self, mask, colour, opacity=1.0):
        self.img = Image.alpha_composite(self.img, colour_layer(self.size, colour, mask, opacity))

    def fill_image(self, layer, mask, opacity=1.0):
        """Composite an RGBA layer (e.g. a gradient) through a mask."""
        layer = layer.copy()
        alpha = ImageChops.multiply(layer.getchannel("A"), mask)
        layer.putalpha(scale_mask(alpha, opacity))
        self.img = Image.alpha_composite(self.img, layer)

    def light(self, mask, colour, opacity=1.0):
        """Screen-blend a colour through a mask: light never darkens."""
        glow = Image.new("RGB", self.size, colour[:3])
        black = Image.new("RGB", self.size, (0, 0, 0))
        layer = Image.composite(glow, black, scale_mask(mask, opacity))
        alpha = self.img.getchannel("A")
        rgb = ImageChops.screen(self.img.convert("RGB"), layer)
        self.img = rgb.convert("RGBA")
        self.img.putalpha(alpha)

    def darken(self, mask, amount):
        """Multiply towards black through a mask (vignettes, shade)."""
        shade = ImageChops.invert(scale_mask(mask, amount))
        shade_rgb = Image.merge("RGB", (shade, shade, shade))
        alpha = self.img.getchannel("A")
        rgb = ImageChops.multiply(self.img.convert("RGB"), shade_rgb)
        self.img = rgb.convert("RGBA")
        self.img.putalpha(alpha)

    def glow(self, mask, colour, radius, opacity=1.0, screen=True):
        soft = self.blur(mask, radius)
        if screen:
            self.light(soft, colour, opacity)
        else:
            self.fill(soft, colour, opacity)

    def text_mask(self, text, px, cx, cy, bold=True, tracking=0.0):
        """Mask of a line of text whose capitals are centred on (cx, cy)."""
        font = load_font(bold, px * self.ss)
        cap_top = font.getbbox("H", anchor="ls")[1]
        baseline = cy * self.ss - cap_top / 2
        widths = [font.getlength(ch) for ch in text]
        total = sum(widths) + tracking * self.ss * (len(text) - 1)
        x = cx * self.ss - total / 2
        m, d = self.draw_mask()
        if tracking == 0:
            d.text((x, baseline), text, font=font, fill=255, anchor="ls")
        else:
            for ch, wd in zip(text, widths):
                d.text((x, baseline), ch, font=font, fill=255, anchor="ls")
                x += wd + tracking * self.ss
        return m

    def result(self):
        if self.ss == 1:
            return self.img
        return self.img.resize((self.w, self.h), Image.LANCZOS)


def save(img, path, mode="RGBA"):
    path.parent.mkdir(parents=True, exist_ok=True)
    img.convert(mode).save(path, optimize=True)


def save_opaque(img, path):
    """Opaque artwork as JPEG: it decodes about twice as fast as PNG.

    Quality 98 without chroma subsampling keeps all but a handful of pixels
    (the brightest stars) within 3 % of the drawing; 95 visibly moves a few
    hundred."""
    path.parent.mkdir(parents=True, exist_ok=True)
    img.convert("RGB").save(path, quality=98, subsampling=0, optimize=True)


# --------------------------------------------------------------------------
# Shared motifs
# --------------------------------------------------------------------------


def ridge(rng, width, base, amp, rough=0.52, level=7, envelope=None, sharpen=1.0, normalise=False):
    """Mountain skyline by midpoint displacement, as points left to right.

    sharpen > 1 narrows the peaks and widens the valleys; normalise stretches
    the heights to span the whole amplitude instead of clipping at the base.
    """
    n = 2**level
    ys = [0.0] * (n + 1)
    ys[0] = rng.uniform(0.2, 0.8) * amp
    ys[n] = rng.uniform(0.2, 0.8) * amp
    step, scale = n, amp
    while step > 1:
        half = step // 2
        for i in range(half, n, step):
            ys[i] = (ys[i - half] + ys[i + half]) / 2 + rng.uniform(-1, 1) * scale
        scale *= rough
        step = half
    if normalise:
        lo, hi = min(ys), max(ys)
        ys = [amp * (y - lo) / ((hi - lo) or 1.0) for y in ys]
    pts = []
    for i, y in enumerate(ys):
        t = i / n
        e = envelope(t) if envelope else 1.0
        height = max(0.0, y) / amp
        pts.append((width * t, base - amp * height**sharpen * e))
    return pts


def mountain_mask(cv, pts, bottom=None):
    m, d = cv.draw_mask()
    bottom = cv.h + 2 if bottom is None else bottom
    poly = pts + [(cv.w + 2, bottom), (-2, bottom)]
    d.polygon(cv.pts(poly), fill=255)
    return m


def band_mask(cv, y0, y1, feather):
    """Horizontal band with soft top and bottom edges."""
    s = cv.ss

    def fn(x, y):
        y /= s
        return smooth((y - (y0 - feather)) / feather) * smooth(((y1 + feather) - y) / feather)

    return field(cv.size, fn, div=8 * s)


def mist(cv, y0, y1, colour, opacity, seed, feather=20):
    clouds = levels(noise(cv.size, 5, seed, octaves=5, stretch=(1.0, 2.2)), 70, 200)
    m = ImageChops.multiply(clouds, band_mask(cv, y0, y1, feather))
    cv.light(m, colour, opacity)


def stars(cv, count, seed, y_max, colour=(220, 235, 255), bright=1.0, big_share=0.06):
    rng = random.Random(seed)
    m, d = cv.draw_mask()
    big, dbig = cv.draw_mask()
    for _ in range(count):
        x = rng.uniform(0, cv.w)
        y = rng.uniform(0, y_max) * rng.uniform(0.35, 1.0)
        fade = 1.0 - (y / y_max) ** 2
        a = int(255 * bright * fade * rng.uniform(0.25, 1.0) ** 2)
        r = rng.uniform(0.35, 0.8)
        if rng.random() < big_share:
            r = rng.uniform(0.9, 1.3)
            dbig.ellipse(cv.box(x - r * 2.5, y - r * 2.5, x + r * 2.5, y + r * 2.5), fill=a)
        d.ellipse(cv.box(x - r, y - r, x + r, y + r), fill=a)
    cv.light(m, colour, 1.0)
    cv.glow(big, colour, 2.0, 0.6)


def vignette(cv, strength, cx=0.5, cy=0.5, inner=0.45, outer=1.05):
    s = cv.ss
    w, h = cv.w, cv.h

    def fn(x, y):
        dx = (x / s / w - cx) / 0.5
        dy = (y / s / h - cy) / 0.5
        r = math.hypot(dx, dy) / math.sqrt(2) * 1.25
        return smooth((r - inner) / (outer - inner))

    cv.darken(field(cv.size, fn, div=8 * s), strength)


def radial_glow(cv, cx, cy, rx, ry, colour, opacity, power=1.6):
    s = cv.ss

    def fn(x, y):
        d = math.hypot((x / s - cx) / rx, (y / s - cy) / ry)
        return (1 - clamp(d)) ** power

    cv.light(field(cv.size, fn, div=6 * s), colour, opacity)


def light_rays(cv, ox, oy, angles, length, colour, opacity, seed, spread=0.035, blur=6):
    """Fan of soft beams from (ox, oy); angles in degrees, 0 = up."""
    rng = random.Random(seed)
    m, d = cv.draw_mask()
    for ang in angles:
        a = math.radians(ang)
        half = spread * rng.uniform(0.5, 1.4)
        tip_l = (ox + length * math.sin(a - half), oy - length * math.cos(a - half))
        tip_r = (ox + length * math.sin(a + half), oy - length * math.cos(a + half))
        d.polygon(cv.pts([(ox, oy), tip_l, tip_r]), fill=int(255 * rng.uniform(0.4, 1.0)))
    m = cv.blur(m, blur)
    s = cv.ss

    def fade(x, y):
        dist = math.hypot(x / s - ox, y / s - oy) / length
        return (1 - clamp(dist)) ** 1.3

    m = ImageChops.multiply(m, field(cv.size, fade, div=6 * s))
    cv.light(m, colour, opacity)


def emblem_mask(cv, cx, cy, r, stroke, with_ring=True, with_inner=True):
    """The launcher's own crest: a compass star inside a ring."""
    m, d = cv.draw_mask()
    if with_ring:
        ring = cv.box(cx - r, cy - r, cx + r, cy + r)
        d.ellipse(ring, outline=255, width=max(1, int(round(stroke * cv.ss))))
        if with_inner:
            ri = r * 0.80
            d.ellipse(
                cv.box(cx - ri, cy - ri, cx + ri, cy + ri),
                outline=160,
                width=max(1, int(round(stroke * 0.45 * cv.ss))),
            )
    d.polygon(cv.pts(star_points(cx, cy, r * 1.22, r * 0.62, inner=0.16)), fill=255)
    d.polygon(cv.pts(star_points(cx, cy, r * 0.50, r * 0.50, inner=0.3, rot=math.pi / 4)), fill=255)
    hole = r * 0.10
    d.ellipse(cv.box(cx - hole, cy - hole, cx + hole, cy + hole), fill=0)
    return m


def pine_tree(d, cv, x, base, height, width, tiers=4):
    trunk = width * 0.08
    d.rectangle(cv.box(x - trunk, base - height * 0.12, x + trunk, base), fill=255)
    top = base - height
    for k in range(tiers):
        t0 = k / tiers
        t1 = (k + 1.4) / tiers
        y0 = top + height * 0.88 * t0
        y1 = top + height * 0.88 * min(1.0, t1)
        half = width / 2 * (0.35 + 0.65 * min(1.0, t1))
        d.polygon(cv.pts([(x, y0), (x + half, y1), (x - half, y1)]), fill=255)


def forest_row(cv, rng, base, h_min, h_max, count, width_ratio=0.42, jitter=6):
    m, d = cv.draw_mask()
    for i in range(count):
        x = (i + rng.uniform(-0.4, 0.4)) * cv.w / (count - 1)
        hgt = rng.uniform(h_min, h_max)
        pine_tree(d, cv, x, base + rng.uniform(-jitter, jitter), hgt, hgt * width_ratio)
    d.rectangle(cv.box(-2, base, cv.w + 2, cv.h + 2), fill=255)
    return m


def castle_mask(cv, x, base, scale, rng):
    """Silhouette of a keep with towers; returns (mask, window rectangles)."""
    m, d = cv.draw_mask()
    windows = []
    s = scale

    def rect(x0, y0, x1, y1):
        d.rectangle(cv.box(x0, y0, x1, y1), fill=255)

    def crenel(x0, x1, y, size):
        n = max(2, int((x1 - x0) / (size * 2)))
        step = (x1 - x0) / n
        for i in range(n):
            cx0 = x0 + i * step
            rect(cx0, y - size, cx0 + step * 0.55, y)

    def tower(cx, width, height, roof):
        x0, x1 = cx - width / 2, cx + width / 2
        top = base - height
        rect(x0, top, x1, base)
        if roof:
            d.polygon(
                cv.pts([(x0 - width * 0.12, top), (cx, top - width * 1.25), (x1 + width * 0.12, top)]),
                fill=255,
            )
            d.line(
                cv.pts([(cx, top - width * 1.25), (cx, top - width * 1.6)]),
                fill=255,
                width=max(1, int(cv.ss * 0.6)),
            )
            d.polygon(
                cv.pts(
                    [(cx, top - width * 1.6), (cx + width * 0.45, top - width * 1.5), (cx, top - width * 1.4)]
                ),
                fill=255,
            )
        else:
            crenel(x0 - 1, x1 + 1, top, width * 0.12)
        for k in range(int(height / (width * 1.1))):
            wy = top + width * 0.7 + k * width * 1.1
            if wy + width * 0.3 < base - 2 and rng.random() < 0.65:
                windows.append((cx - width * 0.08, wy, cx + width * 0.08, wy + width * 0.28))

    # curtain wall and keep
    rect(x - 60 * s, base - 26 * s, x + 62 * s, base)
    crenel(x - 60 * s, x + 62 * s, base - 26 * s, 3 * s)
    rect(x - 20 * s, base - 62 * s, x + 22 * s, base)
    crenel(x - 21 * s, x + 23 * s, base - 62 * s, 3.5 * s)
    tower(x - 60 * s, 16 * s, 48 * s, True)
    tower(x + 62 * s, 16 * s, 44 * s, True)
    tower(x - 5 * s, 13 * s, 92 * s, True)
    tower(x + 18 * s, 10 * s, 74 * s, True)
    tower(x - 34 * s, 11 * s, 38 * s, False)
    tower(x + 40 * s, 11 * s, 36 * s, False)
    for k in range(3):
        windows.append((x - 13 * s + k * 11 * s, base - 50 * s, x - 10 * s + k * 11 * s, base - 44 * s))
    # the open gate glows like the windows
    windows.append((x - 3.5 * s, base - 15 * s, x + 5.5 * s, base))
    return m, windows


def window_lights(cv, windows, colour=(255, 196, 96), glow=4.0):
    m, d = cv.draw_mask()
    for x0, y0, x1, y1 in windows:
        d.rectangle(cv.box(x0, y0, x1, y1), fill=255)
    cv.glow(m, colour, glow, 0.7)
    cv.fill(m, mix(colour, WHITE, 0.3))


# --------------------------------------------------------------------------
# Window background and server overlay
# --------------------------------------------------------------------------

W, H = 974, 571
OVERLAY_ALPHA = 255  # the server panel hides the window beneath it


def paint_night_scene(cv, seed=11):
    """The launcher's landscape: a cold night over layered mountains."""
    rng = random.Random(seed)
    w, h = cv.w, cv.h
    cv.img = gradient(
        cv.size,
        [
            (0.00, (3, 7, 18)),
            (0.30, (7, 18, 42)),
            (0.56, (17, 45, 88)),
            (0.66, (26, 66, 118)),
            (0.80, (9, 24, 50)),
            (1.00, (3, 8, 18)),
        ],
    )
    # the light source sits right of centre, away from the slide on the left
    sun_x, sun_y = w * 0.66, h * 0.63
    radial_glow(cv, sun_x, sun_y, w * 0.60, h * 0.48, (30, 110, 190), 0.55)
    radial_glow(cv, sun_x, sun_y, w * 0.24, h * 0.20, (110, 185, 240), 0.45, power=2.2)
    radial_glow(cv, w * 0.10, h * 0.02, w * 0.35, h * 0.35, (20, 70, 130), 0.25)
    stars(cv, 420, seed + 1, h * 0.62, bright=0.8)
    # high thin clouds
    clouds = levels(noise(cv.size, 3, seed + 2, octaves=5, stretch=(1.0, 3.0)), 120, 215, 1.4)
    clouds = ImageChops.multiply(clouds, band_mask(cv, h * 0.12, h * 0.42, h * 0.12))
    cv.light(clouds, (60, 100, 160), 0.35)
    light_rays(
        cv,
        sun_x,
        sun_y,
        [-66, -52, -41, -31, -22, -13, -5, 3, 11, 20, 30, 42, 55, 68],
        h * 0.95,
        (90, 170, 235),
        0.30,
        seed + 3,
        spread=0.028,
        blur=7,
    )
    # the far range opens into a valley where the light comes through
    far = ridge(
        rng,
        w,
        h * 0.64,
        h * 0.30,
        rough=0.56,
        sharpen=1.35,
        envelope=lambda t: 0.18 + 0.9 * smooth(abs(t - 0.66) / 0.42),
    )
    far_mask = mountain_mask(cv, far)
    far_fill = gradient(cv.size, [(0.30, (11, 26, 54)), (0.50, (16, 38, 74)), (0.64, (30, 66, 116))])
    cv.fill_image(far_fill, far_mask)
    # back light catching the ridge near the source
    edge = ImageChops.subtract(
        far_mask, far_mask.transform(far_mask.size, Image.AFFINE, (1, 0, 0, 0, 1, -2 * cv.ss))
    )
    near_source = field(
        cv.size,
        lambda x, y: (1 - clamp(math.hypot(x / cv.ss - sun_x, (y / cv.ss - sun_y) * 1.3) / (w * 0.28)))
        ** 1.5,
        div=8,
    )
    cv.light(cv.blur(ImageChops.multiply(edge, near_source), 0.7), (150, 210, 250), 0.6)
    mist(cv, h * 0.58, h * 0.70, (70, 130, 190), 0.38, seed + 4, feather=h * 0.05)
    mid = ridge(
        rng,
        w,
        h * 0.73,
        h * 0.21,
        rough=0.56,
        sharpen=1.25,
        envelope=lambda t: 0.45 + 0.7 * abs(math.sin(math.pi * (t * 1.3 + 0.1))),
    )
    mid_mask = mountain_mask(cv, mid)
    cv.fill_image(gradient(cv.size, [(0.5, (12, 30, 60)), (0.75, (20, 46, 86))]), mid_mask)
    # a distant fortress on the right-hand ridge, lights barely awake
    fx = w * 0.905
    fy = min(y for x, y in mid if abs(x - fx) < 30) + 6
    fort, wins = castle_mask(cv, fx, fy, 0.42, random.Random(seed + 5))
    cv.fill(fort, (12, 30, 60))
    window_lights(cv, wins, (255, 190, 110), glow=2.0)
    mist(cv, h * 0.71, h * 0.81, (50, 100, 160), 0.32, seed + 6, feather=h * 0.05)
    near = ridge(rng, w, h * 0.90, h * 0.24, rough=0.5, envelope=lambda t: 0.12 + abs(2 * t - 1) ** 1.6)
    near_mask = mountain_mask(cv, near)
    # pines on the nearest slopes frame the picture at both edges
    trees, td = cv.draw_mask()
    trng = random.Random(seed + 9)
    for _ in range(90):
        x = trng.uniform(0, w)
        edge_weight = abs(x / w - 0.5) * 2
        if trng.random() > edge_weight**2:
            continue
        base = min(py for px, py in near if abs(px - x) < 8) + 5
        height = trng.uniform(14, 30) * (0.5 + edge_weight)
        pine_tree(td, cv, x, base, height, height * 0.36)
    cv.fill(ImageChops.lighter(near_mask, trees), (6, 15, 32))
    ground = gradient(cv.size, [(0.0, (0, 0, 0, 0)), (0.82, (0, 0, 0, 0)), (1.0, (2, 5, 12, 230))])
    cv.img = Image.alpha_composite(cv.img, ground)
    mist(cv, h * 0.86, h * 1.02, (40, 80, 130), 0.22, seed + 7, feather=h * 0.06)
    vignette(cv, 0.7)


def make_background():
    cv = Canvas(W, H, ss=2, bg=NAVY_DEEP)
    paint_night_scene(cv)
    img = add_grain(cv.result(), 3, 101)
    return img.convert("RGB")


def make_server_overlay():
    cv = Canvas(W, H, ss=2, bg=NAVY_DEEP)
    paint_night_scene(cv, seed=23)
    # push the landscape far back so the realm logos and buttons carry the view
    blurred = cv.img.filter(ImageFilter.GaussianBlur(3 * cv.ss))
    cv.img = Image.blend(blurred, Image.new("RGBA", cv.size, (2, 5, 13, 255)), 0.62)
    radial_glow(cv, W * 0.5, H * 0.52, W * 0.48, H * 0.36, (20, 70, 130), 0.45)
    # heading with a thin ornament on each side
    heading = cv.text_mask("CHOOSE YOUR REALM", 19, W / 2, 58, bold=True, tracking=4.5)
    cv.glow(heading, ACCENT, 6, 0.5)
    cv.fill(heading, (214, 230, 246))
    orn, od = cv.draw_mask()
    for side in (-1, 1):
        x_in = W / 2 + side * 160
        x_out = W / 2 + side * 330
        od.line(cv.pts([(x_in, 58), (x_out, 58)]), fill=200, width=int(cv.ss))
        od.polygon(cv.pts(star_points(x_in + side * -2, 58, 5, 2.5, inner=0.3)), fill=255)
        od.polygon(cv.pts(star_points(x_out, 58, 3, 2, inner=0.4)), fill=200)
    fade = field(cv.size, lambda x, y: 1 - clamp(abs(x / cv.ss - W / 2) / 340) ** 2, div=8)
    cv.fill(ImageChops.multiply(orn, fade), ACCENT_LIGHT, 0.8)
    # footer strip behind the "remember" check box
    foot = gradient(
        cv.size, [(0.0, (0, 0, 0, 0)), (0.88, (0, 0, 0, 0)), (0.90, (1, 3, 8, 150)), (1.0, (1, 3, 8, 200))]
    )
    cv.img = Image.alpha_composite(cv.img, foot)
    line, ld = cv.draw_mask()
    ld.line(cv.pts([(0, H * 0.90), (W, H * 0.90)]), fill=255, width=int(cv.ss))
    line = ImageChops.multiply(
        line, field(cv.size, lambda x, y: 1 - clamp(abs(x / cv.ss - W / 2) / (W / 2)), div=8)
    )
    cv.fill(line, ACCENT, 0.55)
    vignette(cv, 0.75, inner=0.35)
    img = add_grain(cv.result(), 2, 202)
    # nearly opaque: the launcher behind shows through only as a faint shimmer
    img.putalpha(OVERLAY_ALPHA)
    return img


# --------------------------------------------------------------------------
# Window controls, arrows, slide dots, social buttons
# --------------------------------------------------------------------------

GLYPH = (255, 255, 255, 240)


def make_close():
    cv = Canvas(21, 16, ss=8)
    m, d = cv.draw_mask()
    w = 2.6 * cv.ss
    stroke_line(d, cv.p(4.5, 2.5), cv.p(16.5, 13.5), w)
    stroke_line(d, cv.p(16.5, 2.5), cv.p(4.5, 13.5), w)
    cv.fill(m, GLYPH)
    return cv.result()


def make_fullscreen():
    cv = Canvas(18, 17, ss=8)
    m, d = cv.draw_mask()
    d.rounded_rectangle(cv.box(2, 2, 16, 15), radius=1.5 * cv.ss, outline=255, width=int(2 * cv.ss))
    d.rectangle(cv.box(2, 2, 16, 5), fill=255)
    cv.fill(m, GLYPH)
    return cv.result()


def make_minimize():
    # Shown squeezed into a 9x3 glyph: a bar through the middle third survives
    # that squeeze as one crisp line.
    cv = Canvas(18, 16, ss=8)
    m, d = cv.draw_mask()
    d.rounded_rectangle(cv.box(2, 5.5, 16, 10.5), radius=1.2 * cv.ss, fill=255)
    cv.fill(m, GLYPH)
    return cv.result()


def make_arrow(left):
    cv = Canvas(12, 34, ss=8)
    m, d = cv.draw_mask()
    tip, back = (3.2, 8.8) if left else (8.8, 3.2)
    pts = cv.pts([(back, 7), (tip, 17), (back, 27)])
    stroke_path(d, pts, 2.2 * cv.ss)
    cv.fill(cv.blur(m, 1.0), (0, 0, 0, 255), 0.45)
    cv.fill(m, (255, 255, 255, 235))
    return cv.result()


def make_slide_dot(active):
    cv = Canvas(9, 9, ss=8)
    m, d = cv.draw_mask()
    if active:
        d.ellipse(cv.box(0.5, 0.5, 8.5, 8.5), fill=255)
        cv.fill(m, ACCENT)
        hi, hd = cv.draw_mask()
        hd.ellipse(cv.box(2.2, 1.6, 6.0, 4.8), fill=255)
        cv.fill(cv.blur(hi, 0.8), ACCENT_LIGHT, 0.7)
        rim, rd = cv.draw_mask()
        rd.ellipse(cv.box(0.5, 0.5, 8.5, 8.5), outline=255, width=int(0.8 * cv.ss))
        cv.fill(rim, ACCENT_LIGHT, 0.6)
    else:
        d.ellipse(cv.box(1.0, 1.0, 8.0, 8.0), fill=60)
        d.ellipse(cv.box(1.0, 1.0, 8.0, 8.0), outline=255, width=int(1.1 * cv.ss))
        cv.fill(m, (168, 176, 186))
    return cv.result()


def social_tile(cv, shape_mask, border_colour):
    """Dark glassy tile with a coloured rim, shared by both social buttons."""
    shadow = cv.blur(shape_mask, 1.2)
    cv.fill(shadow, (0, 0, 0, 255), 0.5)
    face = gradient(cv.size, [(0.0, (28, 62, 110)), (1.0, (8, 20, 44))])
    cv.fill_image(face, shape_mask, 0.95)
    inner = shape_mask.filter(ImageFilter.MinFilter(int(2 * cv.ss) + 1))
    rim = ImageChops.subtract(shape_mask, inner)
    rim_grad = gradient(cv.size, [(0.0, mix(border_colour, WHITE, 0.35)), (1.0, border_colour)])
    cv.fill_image(rim_grad, rim)
    gloss = gradient(cv.size, [(0.0, (255, 255, 255, 40)), (0.5, (255, 255, 255, 0))])
    cv.fill_image(gloss, inner)


def make_social_f():
    """Our own link glyph: a rounded tile with an 'f'-like stroke."""
    cv = Canvas(40, 40, ss=6)
    tile, td = cv.draw_mask()
    td.rounded_rectangle(cv.box(2, 2, 38, 38), radius=9 * cv.ss, fill=255)
    social_tile(cv, tile, ACCENT)
    g, gd = cv.draw_mask()
    stem_x = 21.5
    hook = bezier((stem_x, 31), (stem_x, 15), (stem_x, 10.5), (27.5, 10.5), 30)
    gd.polygon(cv.pts(tapered(hook, 4.2, 3.6)), fill=255)
    stroke_line(gd, cv.p(stem_x, 30.5), cv.p(stem_x, 31), 4.2 * cv.ss)
    gd.rounded_rectangle(cv.box(15.5, 18.2, 27.5, 21.6), radius=1.2 * cv.ss, fill=255)
    cv.glow(g, ACCENT_LIGHT, 2.0, 0.5)
    cv.fill(g, WHITE)
    return cv.result()


def make_social_chat():
    """Our own chat glyph: a speech bubble with three dots."""
    cv = Canvas(40, 45, ss=6)
    bubble, bd = cv.draw_mask()
    bd.rounded_rectangle(cv.box(2, 3, 38, 34), radius=10 * cv.ss, fill=255)
    bd.polygon(cv.pts([(10, 30), (20, 31), (9.5, 42.5)]), fill=255)
    violet = (118, 104, 232)
    social_tile(cv, bubble, violet)
    g, gd = cv.draw_mask()
    for cx in (12.5, 20, 27.5):
        gd.ellipse(cv.box(cx - 2.6, 18.5 - 2.6, cx + 2.6, 18.5 + 2.6), fill=255)
    cv.glow(g, (170, 160, 255), 2.0, 0.5)
    cv.fill(g, WHITE)
    return cv.result()


# --------------------------------------------------------------------------
# Action and client buttons (196 x 81)
# --------------------------------------------------------------------------

BUTTON_STYLES = {
    # name: (top colour, bottom colour, border, glow, text px)
    "blue": ((52, 184, 238), (4, 92, 156), (2, 40, 78), (60, 190, 255)),
    "gold": ((255, 214, 104), (206, 122, 18), (96, 52, 4), (255, 196, 80)),
    "violet": ((164, 128, 240), (78, 44, 156), (36, 18, 80), (170, 130, 255)),
    "grey": ((120, 126, 136), (62, 66, 76), (34, 36, 42), None),
}

FACE = (9, 10, 187, 71)  # the rounded face inside the 196x81 picture
FACE_RADIUS = 11
GEM_ROOM = 132  # widest word that still leaves clear space beside the gems


def make_button(label, style, state, text_px=25):
    """One face of an action button; state is normal, hover or disabled."""
    top, bottom, border, glow = BUTTON_STYLES["grey" if state == "disabled" else style]
    if state == "hover":
        top, bottom = mix(top, WHITE, 0.22), mix(bottom, top, 0.25)
    cv = Canvas(196, 81, ss=4)
    x0, y0, x1, y1 = FACE
    face, fd = cv.draw_mask()
    fd.rounded_rectangle(cv.box(x0, y0, x1, y1), radius=FACE_RADIUS * cv.ss, fill=255)
    inner, idr = cv.draw_mask()
    idr.rounded_rectangle(
        cv.box(x0 + 1.5, y0 + 1.5, x1 - 1.5, y1 - 1.5), radius=(FACE_RADIUS - 1.5) * cv.ss, fill=255
    )

    shadow = face.transform(face.size, Image.AFFINE, (1, 0, 0, 0, 1, -3 * cv.ss))
    cv.fill(cv.blur(shadow, 3.5), (0, 0, 0, 255), 0.6)
    if state == "hover":
        cv.fill(cv.blur(face, 6), glow, 0.95)
        cv.fill(cv.blur(face, 2.5), mix(glow, WHITE, 0.3), 0.6)
    cv.fill(face, border)
    body = gradient(cv.size, [(y0 / 81, top), (0.55, mix(top, bottom, 0.6)), (y1 / 81, bottom)])
    cv.fill_image(body, inner)
    # glassy sheen on the upper half and a bright lip along the top edge
    sheen, sd = cv.draw_mask()
    sd.rounded_rectangle(
        cv.box(x0 + 3, y0 + 2.5, x1 - 3, (y0 + y1) / 2), radius=(FACE_RADIUS - 3) * cv.ss, fill=255
    )
    sheen_grad = gradient(cv.size, [(y0 / 81, (255, 255, 255, 70)), ((y0 + y1) / 2 / 81, (255, 255, 255, 8))])
    cv.fill_image(sheen_grad, sheen, 0.9 if state != "disabled" else 0.5)
    lip = ImageChops.subtract(inner, inner.filter(ImageFilter.MinFilter(int(1.2 * cv.ss) * 2 + 1)))
    lip_fade = gradient(
        cv.size, [(y0 / 81, (255, 255, 255, 150)), (0.5, (255, 255, 255, 0)), (y1 / 81, (255, 255, 255, 0))]
    )
    cv.fill_image(lip_fade, lip)
    base_lip = gradient(cv.size, [(0.5, (0, 0, 0, 0)), (y1 / 81, (0, 0, 0, 120))])
    cv.fill_image(base_lip, lip)
    cy = (y0 + y1) / 2
    tracking = 2.2
    text_width = load_font(True, text_px).getlength(label) + tracking * (len(label) - 1)
    if text_width <= GEM_ROOM:
        # small diamonds frame a short word like the gems on a sword guard
        gems, gd = cv.draw_mask()
        for gx in (x0 + 13, x1 - 13):
            gd.polygon(cv.pts(star_points(gx, cy, 4.2, 2.6, points=2, inner=0.45)), fill=255)
        gem_colour = (255, 255, 255) if state != "disabled" else (170, 174, 180)
        cv.fill(gems, gem_colour, 0.55 if state != "disabled" else 0.35)

    text = cv.text_mask(label, text_px, 98, cy + 0.5, bold=True, tracking=tracking)
    text_shadow = text.transform(text.size, Image.AFFINE, (1, 0, 0, 0, 1, -1.5 * cv.ss))
    cv.fill(cv.blur(text_shadow, 1.2), mix(border, (0, 0, 0), 0.5) + (255,), 0.85)
    if state == "hover":
        cv.glow(text, WHITE, 3.5, 0.55)
    text_colour = (186, 190, 196) if state == "disabled" else WHITE
    cv.fill(text, text_colour)
    return cv.result()


def write_buttons():
    jobs = [
        ("download", "DOWNLOAD", "blue", ("", "-disabled", "-hover"), 22),
        ("update", "UPDATE", "blue", ("", "-disabled", "-hover"), 25),
        ("play", "PLAY", "gold", ("", "-disabled", "-hover"), 30),
        ("official", "OFFICIAL", "blue", ("", "-hover"), 24),
        ("beta", "BETA", "violet", ("", "-hover"), 27),
    ]
    state_of = {"": "normal", "-disabled": "disabled", "-hover": "hover"}
    written = []
    for name, label, style, suffixes, px in jobs:
        for suffix in suffixes:
            path = BUTTONS_DIR / f"{name}{suffix}.png"
            save(make_button(label, style, state_of[suffix], px), path)
            written.append(path)
    return written


# --------------------------------------------------------------------------
# News placeholders and the application icon
# --------------------------------------------------------------------------


def make_news_placeholder(w, h, seed, emblem_y=0.5):
    """Calm stand-in shown until a news picture has been downloaded."""
    ss = 3
    cv = Canvas(w, h, ss=ss)
    cv.img = gradient(cv.size, [(0.0, (16, 40, 78)), (1.0, (6, 14, 32))])
    diag = gradient(cv.size, [(0.0, (20, 80, 140, 90)), (1.0, (0, 0, 0, 0))], vertical=False)
    cv.img = Image.alpha_composite(cv.img, diag)
    r = min(w, h) * 0.22
    cy = h * emblem_y
    radial_glow(cv, w / 2, cy, r * 3.2, r * 2.4, ACCENT, 0.35)
    # fine diagonal hatching, like the grain of a map
    hatch, hd = cv.draw_mask()
    step = max(6, int(min(w, h) / 14))
    for k in range(-h, w + h, step):
        hd.line(cv.pts([(k, 0), (k + h, h)]), fill=255, width=max(1, ss // 2))
    cv.light(hatch, (80, 140, 200), 0.05)
    crest = emblem_mask(cv, w / 2, cy, r, max(1.0, r * 0.07), with_inner=r > 20)
    cv.glow(crest, ACCENT_LIGHT, r * 0.15, 0.45)
    cv.fill(crest, (150, 205, 240), 0.55)
    if r > 40:
        word = cv.text_mask("KESTRUNE", r * 0.22, w / 2, cy + r * 1.55, tracking=r * 0.09)
        cv.fill(word, (150, 205, 240), 0.5)
    vignette(cv, 0.5)
    return add_grain(cv.result(), 2, seed).convert("RGB")


def make_icon_frame(px):
    """One size of the application icon, with detail matched to the size."""
    ss = 4 if px >= 64 else 8
    cv = Canvas(px, px, ss=ss)
    pad = 0 if px <= 24 else px * 0.03
    radius = px * 0.22
    tile, td = cv.draw_mask()
    td.rounded_rectangle(cv.box(pad, pad, px - pad, px - pad), radius=radius * ss, fill=255)
    body = gradient(cv.size, [(0.0, (24, 72, 136)), (1.0, (5, 14, 36))])
    cv.fill_image(body, tile)
    halo = field(
        cv.size,
        lambda x, y: (1 - clamp(math.hypot(x / ss - px / 2, y / ss - px / 2) / (px * 0.5))) ** 1.5,
        div=2,
    )
    cv.fill(ImageChops.multiply(halo, tile), ACCENT, 0.6)
    r = px * 0.30
    cx = cy = px / 2
    detailed = px >= 40
    crest = emblem_mask(cv, cx, cy, r, max(px * 0.045, 1.1), with_ring=px >= 24, with_inner=detailed)
    if detailed:
        cv.glow(crest, GOLD, px * 0.025, 0.6, screen=False)
    crest_grad = gradient(cv.size, [(0.15, GOLD_LIGHT), (0.85, (214, 140, 30))])
    cv.fill_image(crest_grad, crest)
    if px >= 32:
        edge = ImageChops.subtract(
            tile, tile.filter(ImageFilter.MinFilter(max(3, int(px * 0.02 * ss) * 2 + 1)))
        )
        rim = gradient(cv.size, [(0.0, (140, 210, 250, 200)), (1.0, (20, 60, 110, 120))])
        cv.fill_image(rim, edge)
    return cv.result()


ICON_SIZES = (256, 128, 96, 64, 48, 40, 32, 24, 16)


def write_icon(path):
    frames = [make_icon_frame(px) for px in ICON_SIZES]
    path.parent.mkdir(parents=True, exist_ok=True)
    # BMP entries are readable by every icon loader, old ones included
    frames[0].save(
        path,
        format="ICO",
        sizes=[(px, px) for px in ICON_SIZES],
        append_images=frames[1:],
        bitmap_format="bmp",
    )


def generate_builtin():
    out = []

    def put(img, name, mode="RGBA"):
        path = IMAGES_DIR / name
        save(img, path, mode)
        out.append(path)

    def put_opaque(img, name):
        path = IMAGES_DIR / name
        save_opaque(img, path)
        out.append(path)

    # The two full-window pictures are opaque and decoded at every start.
    put_opaque(make_background(), "bg_new.jpg")
    put_opaque(make_server_overlay(), "servers_nobutton_dark.jpg")
    put(make_close(), "buttonClose.png")
    put(make_fullscreen(), "buttonFullScreen.png")
    put(make_minimize(), "buttonMinimize.png")
    # emblems sit above the dark caption band of the bigger tiles
    put(make_news_placeholder(552, 310, 31, emblem_y=0.40), "newsBig.png", "RGB")
    put(make_news_placeholder(272, 152, 32, emblem_y=0.36), "newsMedium1.png", "RGB")
    put(make_news_placeholder(272, 153, 33, emblem_y=0.36), "newsMedium2.png", "RGB")
    put(make_news_placeholder(129, 73, 34), "newsSmall1.png", "RGB")
    put(make_news_placeholder(129, 73, 35), "newsSmall2.png", "RGB")
    put(make_news_placeholder(128, 72, 36), "newsSmall3.png", "RGB")
    put(make_arrow(True), "leftArrow.png")
    put(make_arrow(False), "rightArrow.png")
    put(make_social_f(), "facebook.png")
    put(make_social_chat(), "discord.png")
    put(make_slide_dot(True), "slideActive.png")
    put(make_slide_dot(False), "slidePassive.png")
    out += write_buttons()
    icon = IMAGES_DIR / "clienticon.ico"
    write_icon(icon)
    out.append(icon)
    return out


# --------------------------------------------------------------------------
# Demo server: realm logos
# --------------------------------------------------------------------------


def logo_name(cv, text, px, cy, top, bottom, glow):
    word = cv.text_mask(text, px, cv.w / 2, cy, tracking=px * 0.08)
    outline = word.filter(ImageFilter.MaxFilter(int(2.2 * cv.ss) * 2 + 1))
    cv.fill(cv.blur(outline, 4), glow, 0.55)
    cv.fill(outline, (4, 8, 18, 230))
    cap = px * 0.72
    grad = gradient(cv.size, [((cy - cap / 2) / cv.h, top), ((cy + cap / 2) / cv.h, bottom)])
    cv.fill_image(grad, word)
    shine, sd = cv.draw_mask()
    sd.rectangle(cv.box(0, cy - cap / 2, cv.w, cy - cap * 0.05), fill=255)
    cv.fill(ImageChops.multiply(shine, word), WHITE, 0.25)


def make_logo_aurora():
    cv = Canvas(320, 150, ss=4)
    cx, cy = 160, 50
    # aurora ribbons arching behind a star
    ribbons, rd = cv.draw_mask()
    for k, (amp, off, wdt) in enumerate([(10, 0, 5.0), (8, 9, 3.5), (6, 17, 2.5)]):
        pts = [
            (cx - 95 + i * 1.9, cy + 6 - off + amp * math.sin(i / 100 * math.pi * 2 + k)) for i in range(101)
        ]
        rd.polygon(cv.pts(tapered(pts, 0.5, 0.5)), fill=255)
        stroke_path(rd, cv.pts(pts), wdt * cv.ss, fill=int(255 - k * 40))
    taper = field(cv.size, lambda x, y: 1 - clamp(abs(x / cv.ss - cx) / 100) ** 2, div=4)
    ribbons = ImageChops.multiply(ribbons, taper)
    cv.fill(cv.blur(ribbons, 5), (40, 230, 180), 0.7)
    ribbon_grad = gradient(cv.size, [(0.15, (170, 120, 255)), (0.45, (60, 240, 190))])
    cv.fill_image(ribbon_grad, ribbons, 0.9)
    crest, sd = cv.draw_mask()
    sd.polygon(cv.pts(star_points(cx, cy - 2, 34, 16, inner=0.15)), fill=255)
    cv.fill(cv.blur(crest, 6), (120, 255, 220), 0.8)
    star_grad = gradient(cv.size, [(0.1, WHITE), (0.55, (150, 250, 225))])
    cv.fill_image(star_grad, crest)
    logo_name(cv, "AURORA", 44, 112, (235, 255, 250), (70, 220, 180), (20, 160, 140))
    return cv.result()


def make_logo_ember():
    cv = Canvas(320, 150, ss=4)
    cx = 160
    flame, fd = cv.draw_mask()
    outer = bezier((cx, 6), (cx + 16, 30), (cx + 40, 44), (cx + 24, 78), 30)
    outer += bezier((cx + 24, 78), (cx + 14, 92), (cx - 14, 92), (cx - 24, 78), 20)
    outer += bezier((cx - 24, 78), (cx - 40, 44), (cx - 10, 36), (cx, 6), 30)
    fd.polygon(cv.pts(outer), fill=255)
    core, cd = cv.draw_mask()
    inner = bezier((cx + 2, 36), (cx + 10, 50), (cx + 22, 60), (cx + 12, 80), 20)
    inner += bezier((cx + 12, 80), (cx + 6, 88), (cx - 8, 88), (cx - 13, 80), 12)
    inner += bezier((cx - 13, 80), (cx - 20, 62), (cx - 2, 54), (cx + 2, 36), 20)
    cd.polygon(cv.pts(inner), fill=255)
    cv.fill(cv.blur(flame, 8), (255, 100, 20), 0.8)
    flame_grad = gradient(cv.size, [(0.05, (255, 200, 80)), (0.6, (240, 80, 20))])
    cv.fill_image(flame_grad, flame)
    core_grad = gradient(cv.size, [(0.25, (255, 250, 210)), (0.6, (255, 190, 70))])
    cv.fill_image(core_grad, core)
    sparks, spd = cv.draw_mask()
    rng = random.Random(7)
    for _ in range(14):
        x = cx + rng.uniform(-60, 60)
        y = rng.uniform(10, 70)
        r = rng.uniform(0.8, 1.8)
        spd.ellipse(cv.box(x - r, y - r, x + r, y + r), fill=int(rng.uniform(120, 255)))
    cv.glow(sparks, (255, 150, 60), 1.5, 0.9, screen=False)
    cv.fill(sparks, (255, 220, 150))
    logo_name(cv, "EMBER", 46, 114, (255, 244, 220), (255, 140, 40), (200, 60, 10))
    return cv.result()


def make_logo_beta():
    cv = Canvas(320, 150, ss=4)
    cx, cy = 160, 44
    # a hexagonal seal with a flask: this realm is where new things are tried
    hexm, hd = cv.draw_mask()
    hexagon = [
        (cx + 36 * math.cos(math.pi / 6 + k * math.pi / 3), cy + 36 * math.sin(math.pi / 6 + k * math.pi / 3))
        for k in range(6)
    ]
    hd.polygon(cv.pts(hexagon), fill=255)
    hole = [(cx + (x - cx) * 0.84, cy + (y - cy) * 0.84) for x, y in hexagon]
    hd.polygon(cv.pts(hole), fill=0)
    flask, fd = cv.draw_mask()
    fd.rectangle(cv.box(cx - 5, cy - 22, cx + 5, cy - 6), fill=255)
    fd.rounded_rectangle(cv.box(cx - 8, cy - 25, cx + 8, cy - 20), radius=2 * cv.ss, fill=255)
    fd.polygon(cv.pts([(cx - 5, cy - 7), (cx + 5, cy - 7), (cx + 19, cy + 17), (cx - 19, cy + 17)]), fill=255)
    fd.rounded_rectangle(cv.box(cx - 20, cy + 12, cx + 20, cy + 21), radius=3 * cv.ss, fill=255)
    liquid, ld = cv.draw_mask()
    ld.polygon(
        cv.pts([(cx - 12, cy + 5), (cx + 12, cy + 5), (cx + 17, cy + 15), (cx - 17, cy + 15)]), fill=255
    )
    for bx, by, br in ((cx - 3, cy - 2, 2.2), (cx + 4, cy - 10, 1.6), (cx - 1, cy - 17, 1.2)):
        ld.ellipse(cv.box(bx - br, by - br, bx + br, by + br), fill=255)
    seal = ImageChops.lighter(hexm, flask)
    cv.fill(cv.blur(seal, 6), (150, 100, 255), 0.8)
    seal_grad = gradient(cv.size, [(0.0, (235, 225, 255)), (0.55, (170, 140, 250))])
    cv.fill_image(seal_grad, seal)
    cv.fill(liquid, (120, 240, 200))
    logo_name(cv, "BETA", 44, 101, (250, 245, 255), (180, 150, 255), (110, 60, 220))
    # a gold tag tells players at once that this is the test realm
    tag, td = cv.draw_mask()
    td.rounded_rectangle(cv.box(104, 126, 216, 144), radius=9 * cv.ss, fill=255)
    cv.fill(cv.blur(tag, 3), (255, 180, 60), 0.5)
    tag_grad = gradient(cv.size, [(126 / 150, GOLD_LIGHT), (144 / 150, (220, 140, 30))])
    cv.fill_image(tag_grad, tag)
    words = cv.text_mask("TEST REALM", 10.5, 160, 135.2, tracking=1.6)
    cv.fill(words, (60, 30, 4))
    return cv.result()


# --------------------------------------------------------------------------
# Demo server: news scenes
# --------------------------------------------------------------------------


def scene_castle(w, h):
    """Castle at dusk."""
    rng = random.Random(41)
    cv = Canvas(w, h, ss=3)
    cv.img = gradient(
        cv.size,
        [
            (0.0, (14, 20, 58)),
            (0.35, (52, 44, 104)),
            (0.58, (176, 86, 112)),
            (0.70, (246, 150, 92)),
            (0.78, (255, 196, 120)),
            (1.0, (30, 24, 50)),
        ],
    )
    radial_glow(cv, w * 0.30, h * 0.72, w * 0.45, h * 0.25, (255, 170, 90), 0.6)
    stars(cv, 60, 42, h * 0.35, bright=0.7)
    far = ridge(rng, w, h * 0.76, h * 0.16, rough=0.5)
    cv.fill(mountain_mask(cv, far), (104, 70, 118))
    mist(cv, h * 0.70, h * 0.82, (255, 170, 140), 0.25, 43, feather=h * 0.05)
    cliff = [
        (w * 0.42, h),
        (w * 0.47, h * 0.78),
        (w * 0.52, h * 0.70),
        (w * 0.60, h * 0.66),
        (w * 0.86, h * 0.66),
        (w * 0.93, h * 0.72),
        (w * 1.02, h * 0.80),
        (w * 1.02, h),
    ]
    m, d = cv.draw_mask()
    d.polygon(cv.pts(cliff), fill=255)
    fort, wins = castle_mask(cv, w * 0.72, h * 0.665, w / 325 * 0.95, random.Random(44))
    cv.fill(ImageChops.lighter(m, fort), (28, 20, 44))
    window_lights(cv, wins, (255, 200, 110), glow=2.5)
    near = ridge(rng, w, h * 0.95, h * 0.12, rough=0.55, envelope=lambda t: 1.2 - t)
    cv.fill(mountain_mask(cv, near), (14, 10, 26))
    birds, bd = cv.draw_mask()
    for bx, by, bs in ((0.22, 0.30, 5), (0.28, 0.26, 4), (0.33, 0.33, 3.5), (0.18, 0.36, 3)):
        x, y = w * bx, h * by
        stroke_path(bd, cv.pts([(x - bs, y - bs * 0.3), (x - bs * 0.4, y - bs * 0.5), (x, y)]), cv.ss * 0.9)
        stroke_path(bd, cv.pts([(x, y), (x + bs * 0.4, y - bs * 0.5), (x + bs, y - bs * 0.3)]), cv.ss * 0.9)
    cv.fill(birds, (30, 20, 40), 0.8)
    vignette(cv, 0.5)
    return cv


def dragon_polygons(cx, cy, s, flip=False):
    """Near-side parts and far wing of a flying dragon, in picture coordinates.

    Drawn in a unit frame facing right (x forward, y down, half wingspan 1).
    """

    def tr(pts):
        return [(cx + (-x if flip else x) * s, cy + y * s) for x, y in pts]

    spine = bezier((-1.15, 0.30), (-0.85, 0.44), (-0.55, 0.02), (-0.25, 0.05), 30)
    spine += bezier((-0.25, 0.05), (-0.10, 0.08), (0.05, 0.05), (0.15, 0.0), 14)[1:]
    spine += bezier((0.15, 0.0), (0.28, -0.03), (0.33, -0.18), (0.45, -0.23), 14)[1:]

    def girth(t):
        # thin tail, heavy chest, slender neck
        if t < 0.52:
            return 0.012 + 0.09 * (t / 0.52) ** 1.4
        if t < 0.76:
            return 0.10 + 0.05 * math.sin(math.pi * (t - 0.52) / 0.24)
        return 0.10 - 0.045 * (t - 0.76) / 0.24

    body = tapered_profile(spine, girth)
    head = [
        (0.41, -0.28),
        (0.50, -0.30),
        (0.60, -0.26),
        (0.68, -0.235),
        (0.685, -0.215),
        (0.60, -0.205),
        (0.67, -0.175),
        (0.58, -0.17),
        (0.48, -0.165),
        (0.42, -0.18),
    ]
    horns = [(0.46, -0.285), (0.33, -0.38), (0.50, -0.295), (0.43, -0.27), (0.31, -0.33), (0.45, -0.26)]
    spade = [(-1.10, 0.29), (-1.25, 0.22), (-1.19, 0.31), (-1.24, 0.40), (-1.12, 0.33)]
    hind_leg = tapered(bezier((-0.22, 0.08), (-0.24, 0.16), (-0.30, 0.20), (-0.38, 0.22), 10), 0.07, 0.02)
    fore_leg = tapered(bezier((0.10, 0.05), (0.13, 0.10), (0.16, 0.13), (0.20, 0.13), 8), 0.045, 0.015)
    spikes = []
    for k in range(9):
        t = 0.18 + k * 0.075
        i = int(t * (len(spine) - 1))
        (x0, y0), (x1, y1) = spine[i], spine[min(len(spine) - 1, i + 1)]
        ln = math.hypot(x1 - x0, y1 - y0) or 1
        nx, ny = (y1 - y0) / ln, -(x1 - x0) / ln
        top = girth(t) / 2
        size = 0.018 + 0.014 * math.sin(math.pi * t)
        bx, by = x0 + nx * top * 0.8, y0 + ny * top * 0.8
        spikes.append(
            [
                (bx - (x1 - x0) / ln * size, by - (y1 - y0) / ln * size),
                (bx + nx * size * 1.4, by + ny * size * 1.4),
                (bx + (x1 - x0) / ln * size, by + (y1 - y0) / ln * size),
            ]
        )

    def membrane(a, b, pull):
        """Trailing edge between two finger tips, sagging towards the wrist."""
        mx, my = (a[0] + b[0]) / 2, (a[1] + b[1]) / 2
        cxp, cyp = mx + (wrist[0] - mx) * pull, my + (wrist[1] - my) * pull
        return bezier(
            a,
            (a[0] + (cxp - a[0]) * 0.8, a[1] + (cyp - a[1]) * 0.8),
            (b[0] + (cxp - b[0]) * 0.8, b[1] + (cyp - b[1]) * 0.8),
            b,
            10,
        )[1:]

    wrist = (0.02, -0.72)
    tips = [(-0.44, -1.0), (-0.70, -0.70), (-0.68, -0.36)]
    attach = (-0.26, 0.02)
    wing = [(0.06, -0.02), (0.18, -0.40), wrist, tips[0]]
    wing += membrane(tips[0], tips[1], 0.35)
    wing += membrane(tips[1], tips[2], 0.30)
    wing += membrane(tips[2], attach, 0.22)
    bones = [[wrist, tip] for tip in tips]

    fwrist = (0.30, -0.50)
    far_wing = [(0.12, -0.03), (0.30, -0.28), fwrist, (0.16, -0.78)]
    far_wing += bezier((0.16, -0.78), (0.12, -0.58), (0.10, -0.50), (0.02, -0.46), 8)[1:]
    far_wing += bezier((0.02, -0.46), (0.04, -0.30), (0.02, -0.18), (0.0, -0.04), 8)[1:]
    parts = [body, head, horns[:3], horns[3:], spade, hind_leg, fore_leg, wing] + spikes
    return [tr(p) for p in parts], tr(far_wing), [tr(b) for b in bones], tr([(0.685, -0.20)])[0]


def scene_dragon(w, h):
    """A dragon crossing the moon above jagged peaks."""
    rng = random.Random(51)
    cv = Canvas(w, h, ss=3)
    cv.img = gradient(
        cv.size, [(0.0, (6, 10, 30)), (0.55, (22, 46, 92)), (0.85, (40, 70, 120)), (1.0, (10, 16, 34))]
    )
    stars(cv, 160, 52, h * 0.75, bright=0.9)
    mx, my, mr = w * 0.60, h * 0.36, w * 0.22
    radial_glow(cv, mx, my, mr * 3.2, mr * 3.2, (110, 150, 220), 0.45)
    moon, md = cv.draw_mask()
    md.ellipse(cv.box(mx - mr, my - mr, mx + mr, my + mr), fill=255)
    cv.fill(moon, (232, 236, 244))
    craters = levels(noise(cv.size, 10, 53, octaves=3), 110, 190)
    cv.darken(ImageChops.multiply(moon, craters), 0.18)
    cloud = levels(noise(cv.size, 4, 54, octaves=5, stretch=(1.0, 2.5)), 130, 210)
    cloud = ImageChops.multiply(cloud, band_mask(cv, h * 0.46, h * 0.60, h * 0.06))
    cv.fill(cloud, (40, 60, 100), 0.6)
    polys, far_wing, bones, mouth = dragon_polygons(w * 0.50, h * 0.46, w * 0.33)
    shade, sd = cv.draw_mask()
    sd.polygon(cv.pts(far_wing), fill=255)
    cv.fill(shade, (26, 30, 54))
    beast, bd = cv.draw_mask()
    for p in polys:
        bd.polygon(cv.pts(p), fill=255)
    cv.fill(beast, (8, 10, 22))
    bone, bnd = cv.draw_mask()
    for b in bones:
        bnd.line(cv.pts(b), fill=255, width=max(1, int(1.2 * cv.ss)))
    cv.fill(ImageChops.multiply(bone, beast), (40, 46, 74), 0.8)
    # a plume of fire from its jaws, out into the dark sky
    hx, hy = mouth
    fire = bezier(
        (hx, hy),
        (hx + w * 0.07, hy + h * 0.03),
        (hx + w * 0.12, hy + h * 0.12),
        (hx + w * 0.20, hy + h * 0.24),
        24,
    )
    fm, fd = cv.draw_mask()
    fd.polygon(cv.pts(tapered_profile(fire, lambda t: 2.0 + 30 * t**0.8 * (1 - t**3))), fill=255)
    flick = levels(noise(cv.size, 9, 55, octaves=3), 60, 190)
    reach = math.hypot(fire[-1][0] - hx, fire[-1][1] - hy)
    fade = field(
        cv.size,
        lambda x, y: 1 - smooth((math.hypot(x / cv.ss - hx, y / cv.ss - hy) / reach - 0.45) / 0.55),
        div=4,
    )
    fm = ImageChops.multiply(ImageChops.multiply(cv.blur(fm, 1.5), flick), fade)
    cv.fill(cv.blur(fm, 8), (255, 90, 20), 0.8)
    cv.fill(fm, (255, 130, 40), 0.95)
    core, cd = cv.draw_mask()
    cd.polygon(cv.pts(tapered_profile(fire[:18], lambda t: 1.5 + 10 * t)), fill=255)
    cv.fill(cv.blur(core, 1.8), (255, 236, 170), 0.95)
    peaks = ridge(
        rng,
        w,
        h * 0.99,
        h * 0.34,
        rough=0.55,
        level=7,
        sharpen=1.3,
        normalise=True,
        envelope=lambda t: 0.35 + 0.75 * abs(2 * t - 1.1),
    )
    peak_mask = mountain_mask(cv, peaks)
    cv.fill_image(gradient(cv.size, [(0.60, (34, 50, 86)), (0.95, (12, 18, 36))]), peak_mask)
    snow = ImageChops.subtract(
        peak_mask, peak_mask.transform(peak_mask.size, Image.AFFINE, (1, 0, 0, 0, 1, -3 * cv.ss))
    )
    cv.light(cv.blur(snow, 0.6), (150, 180, 230), 0.55)
    near = ridge(rng, w, h * 1.02, h * 0.12, rough=0.5)
    cv.fill(mountain_mask(cv, near), (6, 10, 22))
    vignette(cv, 0.5)
    return cv


def scene_festival(w, h):
    """Lantern festival over the rooftops of a town."""
    rng = random.Random(61)
    cv = Canvas(w, h, ss=3)
    cv.img = gradient(
        cv.size, [(0.0, (10, 8, 36)), (0.6, (42, 30, 84)), (0.9, (96, 50, 86)), (1.0, (30, 16, 40))]
    )
    stars(cv, 70, 62, h * 0.5, bright=0.6)
    for fx, fy, fr, col, seed in (
        (0.25, 0.22, 0.16, (255, 200, 90), 63),
        (0.72, 0.16, 0.13, (110, 210, 255), 64),
        (0.56, 0.34, 0.09, (255, 120, 170), 65),
    ):
        burst, bd = cv.draw_mask()
        brng = random.Random(seed)
        cx, cy, r = w * fx, h * fy, w * fr
        # streaks that fade towards the centre and droop a little at the ends
        for k in range(34):
            ang = k / 34 * math.tau + brng.uniform(-0.06, 0.06)
            reach = r * brng.uniform(0.75, 1.0)
            for j in range(12):
                t0, t1 = 0.15 + j * 0.07, 0.15 + (j + 1) * 0.07
                if t1 * r > reach:
                    break
                p0 = (cx + math.cos(ang) * r * t0, cy + math.sin(ang) * r * t0 + t0**2 * r * 0.12)
                p1 = (cx + math.cos(ang) * r * t1, cy + math.sin(ang) * r * t1 + t1**2 * r * 0.12)
                bd.line(cv.pts([p0, p1]), fill=int(255 * (j + 1) / 12), width=max(1, int(0.9 * cv.ss)))
            tip = (cx + math.cos(ang) * reach, cy + math.sin(ang) * reach + (reach / r) ** 2 * r * 0.12)
            bd.ellipse(cv.box(tip[0] - 1.1, tip[1] - 1.1, tip[0] + 1.1, tip[1] + 1.1), fill=255)
        cv.glow(burst, col, 3, 0.8)
        cv.light(burst, mix(col, WHITE, 0.45))
    # sky lanterns drifting up
    sky, sd = cv.draw_mask()
    for _ in range(18):
        x = rng.uniform(0.05, 0.95) * w
        y = rng.uniform(0.30, 0.62) * h
        s = rng.uniform(2.0, 4.2) * (y / h + 0.2)
        sd.polygon(
            cv.pts([(x - s * 0.7, y - s), (x + s * 0.7, y - s), (x + s * 0.5, y + s), (x - s * 0.5, y + s)]),
            fill=255,
        )
    cv.glow(sky, (255, 150, 60), 3, 0.9)
    cv.fill(sky, (255, 206, 130))
    roofs, rd = cv.draw_mask()
    x = -10
    while x < w + 10:
        bw = rng.uniform(w * 0.08, w * 0.15)
        top = h * rng.uniform(0.70, 0.80)
        peak = top - bw * rng.uniform(0.35, 0.6)
        rd.rectangle(cv.box(x, top, x + bw, h), fill=255)
        rd.polygon(cv.pts([(x - 3, top + 1), (x + bw / 2, peak), (x + bw + 3, top + 1)]), fill=255)
        if rng.random() < 0.5:
            rd.rectangle(cv.box(x + bw * 0.7, peak + 2, x + bw * 0.8, top - 4), fill=255)
        x += bw + rng.uniform(-4, 2)
    cv.fill(roofs, (20, 12, 30))
    wins = []
    for _ in range(26):
        wx = rng.uniform(0, w)
        wy = rng.uniform(0.82, 0.95) * h
        wins.append((wx, wy, wx + 3.5, wy + 4.5))
    window_lights(cv, wins, (255, 180, 90), glow=2.5)
    # strings of paper lanterns hung across the street
    for y0, y1, sag, n, col in ((0.58, 0.66, 0.10, 9, (255, 90, 60)), (0.66, 0.60, 0.08, 8, (255, 170, 60))):
        string, std = cv.draw_mask()
        lamps, ld = cv.draw_mask()
        pts = []
        for i in range(41):
            t = i / 40
            pts.append((t * w, h * (y0 + (y1 - y0) * t + sag * 4 * t * (1 - t))))
        std.line(cv.pts(pts), fill=255, width=max(1, int(0.7 * cv.ss)))
        for i in range(1, n):
            t = i / n
            lx, ly = t * w, h * (y0 + (y1 - y0) * t + sag * 4 * t * (1 - t))
            ld.ellipse(cv.box(lx - 4, ly + 2, lx + 4, ly + 12), fill=255)
        cv.fill(string, (30, 20, 30), 0.9)
        cv.glow(lamps, col, 6, 0.9)
        cv.fill(lamps, mix(col, (255, 230, 170), 0.5))
    vignette(cv, 0.45)
    return cv


MASTS = ((-20, 78), (4, 92), (27, 66))  # x and height of each mast, bow to the right


def ship_masks(cv, x, water, s, flip=False):
    """Hull (with rigging) and sails of a three-masted ship, as two masks."""

    def tr(pts):
        return cv.pts([(x + (-px if flip else px) * s, water + py * s) for px, py in pts])

    hull, hd = cv.draw_mask()
    keel = bezier((-44, -8), (-36, 8), (30, 8), (44, -10), 16)
    hd.polygon(
        tr([(-50, -30), (-38, -30), (-36, -20), (30, -17), (44, -22), (50, -26)] + keel[::-1]), fill=255
    )
    line_w = max(1, int(0.9 * s * cv.ss))
    hd.line(tr([(44, -22), (74, -38)]), fill=255, width=line_w)  # bowsprit
    for mx, mh in MASTS:
        hd.line(tr([(mx, -18), (mx, -18 - mh)]), fill=255, width=max(1, int(1.5 * s * cv.ss)))
        hd.polygon(tr([(mx, -18 - mh), (mx + 10, -18 - mh + 2.5), (mx, -18 - mh + 5)]), fill=255)
    thin = max(1, int(0.45 * s * cv.ss))
    hd.line(tr([(MASTS[2][0], -18 - MASTS[2][1]), (74, -38)]), fill=255, width=thin)
    hd.line(tr([(MASTS[0][0], -18 - MASTS[0][1]), (-50, -30)]), fill=255, width=thin)
    for (ax, ah), (bx, bh) in zip(MASTS, MASTS[1:]):
        hd.line(tr([(ax, -18 - ah), (bx, -18 - bh * 0.55)]), fill=255, width=thin)
    sails, sd = cv.draw_mask()
    for mx, mh in MASTS:
        for k in range(3):
            top = -18 - mh + 8 + k * mh * 0.29
            bot = top + mh * 0.25
            half = 8.5 + k * 3
            belly = 3.5 + k
            edge_l = bezier(
                (mx - half, top),
                (mx - half - 2, top + (bot - top) * 0.5),
                (mx - half + 1, bot),
                (mx - half + 2, bot + belly * 0.3),
                6,
            )
            foot = bezier(
                (mx - half + 2, bot),
                (mx - half / 2, bot + belly),
                (mx + half / 2, bot + belly),
                (mx + half - 2, bot),
                8,
            )
            edge_r = bezier(
                (mx + half - 2, bot),
                (mx + half + 1, bot),
                (mx + half + 2, top + (bot - top) * 0.5),
                (mx + half, top),
                6,
            )
            sd.polygon(tr(edge_l + foot + edge_r), fill=255)
    jib = [(MASTS[2][0] + 3, -18 - MASTS[2][1] + 6), (70, -36), (MASTS[2][0] + 5, -26)]
    sd.polygon(tr(jib), fill=255)
    ports = [(px, -11) for px in range(-30, 34, 9)]
    return hull, sails, [(x + (-px if flip else px) * s, water + py * s) for px, py in ports]


def scene_sea_battle(w, h):
    """Ships trading broadsides under a burning sunset."""
    rng = random.Random(71)
    cv = Canvas(w, h, ss=3)
    horizon = h * 0.56
    cv.img = gradient(
        cv.size,
        [
            (0.0, (16, 28, 70)),
            (0.28, (58, 58, 112)),
            (0.47, (214, 116, 96)),
            (0.555, (255, 196, 120)),
            (0.565, (52, 66, 108)),
            (1.0, (6, 14, 32)),
        ],
    )
    radial_glow(cv, w * 0.50, horizon, w * 0.36, h * 0.24, (255, 190, 110), 0.75)
    clouds = levels(noise(cv.size, 3, 72, octaves=5, stretch=(1.0, 3.5)), 120, 210)
    clouds = ImageChops.multiply(clouds, band_mask(cv, h * 0.10, h * 0.40, h * 0.08))
    cv.fill(clouds, (60, 40, 80), 0.55)
    cv.light(ImageChops.multiply(clouds, band_mask(cv, h * 0.30, h * 0.45, h * 0.05)), (255, 150, 100), 0.35)
    island = ridge(
        rng,
        w * 0.30,
        horizon,
        h * 0.08,
        rough=0.5,
        level=5,
        normalise=True,
        envelope=lambda t: math.sin(math.pi * t),
    )
    island = [(x + w * 0.02, y) for x, y in island]
    m, d = cv.draw_mask()
    d.polygon(cv.pts(island), fill=255)
    cv.fill(m, (70, 54, 84))
    # sun glitter on the water
    glitter, gd = cv.draw_mask()
    for _ in range(320):
        gx = w * 0.5 + rng.gauss(0, w * 0.07)
        gy = horizon + abs(rng.gauss(0, h * 0.14))
        ln = rng.uniform(2, 9) * (0.5 + (gy - horizon) / h * 2)
        gd.line(
            cv.pts([(gx - ln, gy), (gx + ln, gy)]), fill=int(rng.uniform(80, 255)), width=max(1, cv.ss // 2)
        )
    cv.light(glitter, (255, 200, 130), 0.75)
    # the distant ship first, then the two duellists
    fleet = [
        (w * 0.52, horizon + h * 0.035, w / 559 * 0.48, False, (84, 62, 86), False),
        (w * 0.27, horizon + h * 0.19, w / 559 * 1.05, False, (20, 16, 30), True),
        (w * 0.77, horizon + h * 0.16, w / 559 * 0.92, True, (26, 20, 36), True),
    ]
    smoke, smd = cv.draw_mask()
    flashes, fld = cv.draw_mask()
    for x, water, s, flip, shade, firing in fleet:
        hull, sails, ports = ship_masks(cv, x, water, s, flip)
        cv.fill(hull, shade)
        # sails glow where the low sun shines through them
        sail_light = gradient(
            cv.size, [((water - 110 * s) / h, (250, 214, 170)), (water / h, (180, 110, 90))]
        )
        cv.fill_image(sail_light, sails, 0.92 if firing else 0.6)
        cv.darken(
            ImageChops.multiply(
                sails,
                field(
                    cv.size,
                    lambda px, py, x=x, flip=flip: clamp(
                        ((px / cv.ss - x) * (1 if flip else -1)) / (60 * s) + 0.2
                    ),
                    div=6,
                ),
            ),
            0.35,
        )
        if firing:
            direction = -1 if flip else 1
            for i, (px, py) in enumerate(ports):
                if i % 2:
                    continue
                fld.ellipse(cv.box(px - 2.2 * s, py - 2.2 * s, px + 2.2 * s, py + 2.2 * s), fill=255)
                # each shot leaves a puff that billows towards the enemy and rises
                # gun smoke hugs the water and drifts into the gap between the ships
                for j in range(6):
                    r = (6 + j * 3.5) * s
                    sx = px + (direction * (20 + j * 14) + rng.uniform(-5, 5)) * s
                    sy = py + (10 - j * 2.5 + rng.uniform(-3, 3)) * s
                    smd.ellipse(cv.box(sx - r, sy - r * 0.7, sx + r, sy + r * 0.7), fill=int(230 - j * 30))
    smoke = cv.blur(smoke, 3.5)
    cv.fill(smoke, (120, 112, 136), 0.75)
    cv.light(ImageChops.multiply(smoke, band_mask(cv, 0, horizon + h * 0.15, h * 0.1)), (255, 160, 100), 0.2)
    cv.glow(flashes, (255, 150, 40), 5, 1.0)
    cv.light(flashes, (255, 240, 200))
    # rolling wave bands in front
    for k in range(4):
        y = horizon + h * (0.22 + k * 0.06)
        band, bd = cv.draw_mask()
        phase = rng.uniform(0, math.tau)
        pts = [
            (i * w / 60, y + math.sin(i / 60 * math.tau * (3 + k) + phase) * (2 + k * 1.5)) for i in range(61)
        ]
        bd.polygon(cv.pts(pts + [(w, h + 2), (0, h + 2)]), fill=255)
        cv.fill(band, mix((26, 44, 80), (4, 10, 24), k / 3), 0.75)
        crest, cd = cv.draw_mask()
        cd.line(cv.pts(pts), fill=255, width=max(1, int(0.8 * cv.ss)))
        cv.light(crest, (255, 190, 140), 0.22)
    vignette(cv, 0.45)
    return cv


def scene_forest(w, h):
    """Misty pine forest with light falling through."""
    rng = random.Random(81)
    cv = Canvas(w, h, ss=3)
    cv.img = gradient(cv.size, [(0.0, (40, 90, 110)), (0.5, (24, 64, 84)), (1.0, (6, 20, 28))])
    light_rays(
        cv,
        w * 0.18,
        -h * 0.25,
        [120, 130, 140, 150, 158],
        h * 1.5,
        (200, 240, 210),
        0.3,
        82,
        spread=0.05,
        blur=4,
    )
    for k, (base, hmin, hmax, col) in enumerate(
        [
            (0.55, 0.25, 0.40, (40, 86, 100)),
            (0.70, 0.32, 0.50, (24, 58, 70)),
            (0.86, 0.42, 0.62, (12, 34, 42)),
            (1.02, 0.55, 0.80, (4, 14, 18)),
        ]
    ):
        row = forest_row(cv, rng, h * base, h * hmin, h * hmax, 16 - k * 3)
        cv.fill(row, col)
        mist(
            cv,
            h * (base - 0.08),
            h * (base + 0.02),
            (140, 200, 200),
            0.25 - k * 0.04,
            83 + k,
            feather=h * 0.05,
        )
    flies, fd = cv.draw_mask()
    for _ in range(24):
        x, y = rng.uniform(0, w), rng.uniform(0.55, 0.95) * h
        r = rng.uniform(0.6, 1.2)
        fd.ellipse(cv.box(x - r, y - r, x + r, y + r), fill=255)
    cv.glow(flies, (220, 255, 120), 2.5, 0.9)
    cv.light(flies, (240, 255, 190))
    vignette(cv, 0.45)
    return cv


def scene_arena(w, h):
    """The arena at noon: two fighters on the sand under the banners."""
    cv = Canvas(w, h, ss=3)
    cv.img = gradient(cv.size, [(0.0, (60, 120, 190)), (0.4, (150, 190, 220)), (1.0, (220, 200, 170))])
    sand_top = h * 0.60
    wall, wd = cv.draw_mask()
    arches, ad = cv.draw_mask()

    def wall_y(x, lift):
        t = (x / w - 0.5) * 2
        return lift - (1 - t * t) * h * 0.08

    top_pts = [(i * w / 40, wall_y(i * w / 40, h * 0.26)) for i in range(41)]
    wd.polygon(cv.pts(top_pts + [(w, sand_top + 4), (0, sand_top + 4)]), fill=255)
    for row, (y_lift, ah) in enumerate([(h * 0.33, h * 0.08), (h * 0.47, h * 0.09)]):
        n = 14 + row * 2
        for i in range(n):
            ax = (i + 0.5) * w / n
            ay = wall_y(ax, y_lift)
            aw = w / n * 0.32
            ad.rectangle(cv.box(ax - aw, ay, ax + aw, ay + ah), fill=255)
            ad.ellipse(cv.box(ax - aw, ay - aw, ax + aw, ay + aw), fill=255)
    cv.fill(wall, (196, 150, 110))
    shade = gradient(cv.size, [(0.2, (0, 0, 0, 0)), (0.6, (60, 30, 20, 130))])
    cv.fill_image(shade, wall)
    cv.fill(arches, (70, 40, 36))
    ledge, ld = cv.draw_mask()
    for lift in (h * 0.26, h * 0.44, h * 0.58):
        pts = [(i * w / 40, wall_y(i * w / 40, lift)) for i in range(41)]
        ld.line(cv.pts(pts), fill=255, width=int(1.6 * cv.ss))
    cv.fill(ledge, (236, 210, 170))
    banners, bd = cv.draw_mask()
    cols = [(200, 40, 50), (7, 148, 208), (240, 180, 50)]
    for i in range(7):
        bx = (i + 0.5) * w / 7
        by = wall_y(bx, h * 0.26)
        flag, fd = cv.draw_mask()
        bd.line(cv.pts([(bx, by), (bx, by - h * 0.14)]), fill=255, width=max(1, int(0.8 * cv.ss)))
        fd.polygon(cv.pts([(bx, by - h * 0.14), (bx + 12, by - h * 0.12), (bx, by - h * 0.09)]), fill=255)
        cv.fill(flag, cols[i % 3])
    cv.fill(banners, (60, 40, 30))
    sand = gradient(cv.size, [(sand_top / h, (236, 200, 140)), (1.0, (190, 140, 90))])
    sm, sd = cv.draw_mask()
    sd.rectangle(cv.box(0, sand_top, w, h), fill=255)
    cv.fill_image(sand, sm)
    # two duellists and their shadows
    fighters, fgd = cv.draw_mask()
    shadows, shd = cv.draw_mask()
    for fx, facing in ((w * 0.42, 1), (w * 0.58, -1)):
        fy = h * 0.86
        fgd.ellipse(cv.box(fx - 3, fy - 34, fx + 3, fy - 28), fill=255)
        fgd.polygon(
            cv.pts([(fx - 5, fy - 28), (fx + 5, fy - 28), (fx + 4, fy - 12), (fx - 4, fy - 12)]), fill=255
        )
        fgd.polygon(
            cv.pts(
                [(fx - 4, fy - 12), (fx - 1, fy - 12), (fx - 4 - facing * 2, fy), (fx - 7 - facing * 2, fy)]
            ),
            fill=255,
        )
        fgd.polygon(
            cv.pts(
                [(fx + 1, fy - 12), (fx + 4, fy - 12), (fx + 7 + facing * 2, fy), (fx + 4 + facing * 2, fy)]
            ),
            fill=255,
        )
        stroke_line(fgd, cv.p(fx + facing * 3, fy - 24), cv.p(fx + facing * 16, fy - 36), cv.ss * 1.0)
        fgd.ellipse(cv.box(fx - facing * 9 - 5, fy - 27, fx - facing * 9 + 5, fy - 15), fill=255)
        shd.ellipse(cv.box(fx - 12, fy - 2, fx + 16, fy + 3), fill=255)
    cv.fill(cv.blur(shadows, 1.5), (120, 80, 50), 0.6)
    cv.fill(fighters, (40, 26, 24))
    dust = levels(noise(cv.size, 6, 92, octaves=4), 130, 220)
    cv.light(ImageChops.multiply(dust, band_mask(cv, h * 0.75, h * 0.95, h * 0.05)), (255, 230, 190), 0.3)
    light_rays(
        cv, w * 0.8, -h * 0.2, [200, 210, 222, 232], h * 1.4, (255, 240, 200), 0.22, 93, spread=0.04, blur=3
    )
    vignette(cv, 0.4)
    return cv


def scene_crystals(w, h):
    """Glowing crystals in a dark cave."""
    rng = random.Random(101)
    cv = Canvas(w, h, ss=4)
    cv.img = gradient(cv.size, [(0.0, (8, 14, 34)), (1.0, (4, 8, 18))])
    radial_glow(cv, w * 0.5, h * 0.75, w * 0.55, h * 0.55, (60, 110, 230), 0.6)
    rocks = levels(noise(cv.size, 4, 102, octaves=4), 90, 200)
    cv.darken(rocks, 0.5)
    shards, sd = cv.draw_mask()
    faces, fd = cv.draw_mask()
    for _ in range(11):
        bx = w * 0.5 + rng.gauss(0, w * 0.12)
        by = h * rng.uniform(0.90, 1.02)
        ang = math.radians(clamp(rng.gauss(0, 22), -38, 38))
        ln = rng.uniform(h * 0.3, h * 0.75)
        wd = ln * rng.uniform(0.14, 0.22)
        ux, uy = math.sin(ang), -math.cos(ang)
        nx, ny = -uy, ux
        pts = [
            (bx - nx * wd / 2, by - ny * wd / 2),
            (bx - nx * wd / 2 + ux * ln * 0.8, by - ny * wd / 2 + uy * ln * 0.8),
            (bx + ux * ln, by + uy * ln),
            (bx + nx * wd / 2 + ux * ln * 0.8, by + ny * wd / 2 + uy * ln * 0.8),
            (bx + nx * wd / 2, by + ny * wd / 2),
        ]
        sd.polygon(cv.pts(pts), fill=255)
        fd.polygon(cv.pts([pts[0], pts[1], pts[2], (bx + ux * ln * 0.1, by + uy * ln * 0.1)]), fill=255)
    cv.glow(shards, (80, 200, 255), 4, 0.8)
    grad = gradient(cv.size, [(0.0, (210, 250, 255)), (0.6, (90, 170, 250)), (1.0, (120, 70, 220))])
    cv.fill_image(grad, shards)
    cv.fill(ImageChops.multiply(faces, shards), (20, 40, 110), 0.45)
    motes, md = cv.draw_mask()
    for _ in range(20):
        x, y, r = rng.uniform(0, w), rng.uniform(0, h), rng.uniform(0.3, 0.8)
        md.ellipse(cv.box(x - r, y - r, x + r, y + r), fill=255)
    cv.glow(motes, (140, 220, 255), 1.2, 0.9)
    vignette(cv, 0.55)
    return cv


def scene_sword(w, h):
    """A sword in a stone on a hill, lit from above."""
    rng = random.Random(111)
    cv = Canvas(w, h, ss=4)
    cv.img = gradient(cv.size, [(0.0, (20, 40, 80)), (0.6, (60, 90, 130)), (1.0, (20, 30, 40))])
    light_rays(
        cv,
        w * 0.5,
        -h * 0.3,
        [168, 174, 180, 186, 192],
        h * 1.6,
        (255, 230, 170),
        0.35,
        112,
        spread=0.03,
        blur=2,
    )
    hills = ridge(rng, w, h * 0.86, h * 0.12, rough=0.45, level=5)
    cv.fill(mountain_mask(cv, hills), (24, 44, 40))
    stone, sd = cv.draw_mask()
    sd.polygon(
        cv.pts(
            [
                (w * 0.36, h * 0.86),
                (w * 0.39, h * 0.72),
                (w * 0.46, h * 0.66),
                (w * 0.57, h * 0.67),
                (w * 0.63, h * 0.74),
                (w * 0.66, h * 0.86),
            ]
        ),
        fill=255,
    )
    cv.fill(stone, (70, 76, 90))
    cv.fill_image(gradient(cv.size, [(0.6, (255, 255, 255, 60)), (0.9, (0, 0, 0, 90))]), stone)
    # the blade leans a little, the way a sword left in a stone does
    cx, tip_y = w * 0.51, h * 0.675
    lean = math.radians(8)

    def place(pts):
        out = []
        for u, v in pts:  # u across the blade, v up from the buried tip
            out.append(
                (
                    cx + u * math.cos(lean) + v * math.sin(lean),
                    tip_y - v * math.cos(lean) + u * math.sin(lean),
                )
            )
        return out

    unit = h / 75
    sword, swd = cv.draw_mask()
    swd.polygon(
        cv.pts(
            place(
                [
                    (-2.4 * unit, 0),
                    (-2.4 * unit, 30 * unit),
                    (0, 32 * unit),
                    (2.4 * unit, 30 * unit),
                    (2.4 * unit, 0),
                ]
            )
        ),
        fill=255,
    )
    guard = bezier(
        (-9 * unit, 34 * unit), (-4 * unit, 31 * unit), (4 * unit, 31 * unit), (9 * unit, 34 * unit), 12
    )
    swd.polygon(cv.pts(place(tapered(guard, 2.2 * unit, 2.2 * unit))), fill=255)
    swd.polygon(
        cv.pts(
            place(
                [
                    (-1.2 * unit, 32 * unit),
                    (-1.2 * unit, 43 * unit),
                    (1.2 * unit, 43 * unit),
                    (1.2 * unit, 32 * unit),
                ]
            )
        ),
        fill=255,
    )
    ((px, py),) = place([(0, 45 * unit)])
    swd.ellipse(cv.box(px - 2.4 * unit, py - 2.4 * unit, px + 2.4 * unit, py + 2.4 * unit), fill=255)
    cv.glow(sword, (255, 220, 140), 3, 0.6)
    cv.fill_image(gradient(cv.size, [(0.1, (250, 250, 255)), (0.7, (170, 180, 200))]), sword)
    fuller, fud = cv.draw_mask()
    fud.line(cv.pts(place([(0, 4 * unit), (0, 28 * unit)])), fill=255, width=max(1, int(0.9 * unit * cv.ss)))
    cv.fill(fuller, (120, 130, 150), 0.7)
    gem, gd = cv.draw_mask()
    ((gx, gy),) = place([(0, 33.5 * unit)])
    gd.ellipse(cv.box(gx - 1.3 * unit, gy - 1.3 * unit, gx + 1.3 * unit, gy + 1.3 * unit), fill=255)
    cv.fill(gem, ACCENT)
    front = ridge(rng, w, h * 1.0, h * 0.10, rough=0.45, level=5)
    cv.fill(mountain_mask(cv, front), (10, 22, 20))
    vignette(cv, 0.5)
    return cv


def scene_northern_lights(w, h):
    """Northern lights over snowy peaks."""
    rng = random.Random(121)
    cv = Canvas(w, h, ss=4)
    cv.img = gradient(cv.size, [(0.0, (4, 8, 24)), (0.7, (14, 30, 60)), (1.0, (30, 50, 80))])
    stars(cv, 60, 122, h * 0.8, bright=0.8)
    for k, (col, lift, amp) in enumerate([((60, 255, 170), 0.45, 0.10), ((140, 110, 255), 0.30, 0.08)]):
        band, bd = cv.draw_mask()
        pts = [
            (i * w / 40, h * (lift + amp * math.sin(i / 40 * math.tau * 1.2 + k * 1.7))) for i in range(41)
        ]
        bd.polygon(cv.pts(pts + [(w, h * (lift - 0.35)), (0, h * (lift - 0.35))]), fill=255)
        band = cv.blur(band, 6)
        streaks = levels(noise(cv.size, 10, 123 + k, octaves=3, stretch=(3.0, 0.15)), 60, 220)
        edge = ImageChops.subtract(
            band, cv.blur(band.transform(band.size, Image.AFFINE, (1, 0, 0, 0, 1, 14 * cv.ss)), 4)
        )
        cv.light(ImageChops.multiply(edge, streaks), col, 0.9)
    peaks = ridge(rng, w, h * 0.92, h * 0.40, rough=0.55, level=6)
    m = mountain_mask(cv, peaks)
    cv.fill(m, (200, 220, 240))
    shade = gradient(cv.size, [(0.55, (20, 40, 80, 0)), (1.0, (20, 40, 80, 230))])
    cv.fill_image(shade, m)
    ridges = levels(noise(cv.size, 8, 124, octaves=3, stretch=(2.0, 1.0)), 120, 200)
    cv.darken(ImageChops.multiply(m, ridges), 0.35)
    near = ridge(rng, w, h * 1.0, h * 0.10, rough=0.5, level=5)
    cv.fill(mountain_mask(cv, near), (10, 18, 34))
    vignette(cv, 0.5)
    return cv


def generate_demo():
    out = []

    def put(img, path, mode):
        save(img, path, mode)
        out.append(path)

    put(make_logo_aurora(), DEMO_DIR / "Aurora.png", "RGBA")
    put(make_logo_ember(), DEMO_DIR / "Ember.png", "RGBA")
    put(make_logo_beta(), DEMO_DIR / "Beta.png", "RGBA")
    scenes = [
        ("slide1.png", scene_castle, 325, 325),
        ("slide2.png", scene_dragon, 325, 325),
        ("slide3.png", scene_festival, 325, 325),
        ("big.png", scene_sea_battle, 559, 319),
        ("medium1.png", scene_forest, 276, 157),
        ("medium2.png", scene_arena, 276, 157),
        ("small1.png", scene_crystals, 138, 75),
        ("small2.png", scene_sword, 138, 75),
        ("small3.png", scene_northern_lights, 138, 75),
    ]
    for i, (name, scene, w, h) in enumerate(scenes):
        img = add_grain(scene(w, h).result(), 2, 500 + i)
        put(img, DEMO_NEWS_DIR / name, "RGB")
    return out


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--only", choices=("builtin", "demo"), help="draw only one of the two sets")
    args = parser.parse_args(argv)
    written = []
    if args.only in (None, "builtin"):
        written += generate_builtin()
    if args.only in (None, "demo"):
        written += generate_demo()
    for path in written:
        print(path.relative_to(ROOT))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
