#!/usr/bin/python3
"""Makes the brand's two display faces from their open-licensed sources.

"KWELB Ops": Black Ops One with its stencil gaps closed. Every outline is grown by half of GROW
units with a round nib, its overlaps merged (this is what bridges the gaps) and then shrunk by the
same amount, so stems keep their weight and the advance widths and vertical metrics stay those of
the source. The round nib keeps convex corners sharp; a mitred one leaves spurs on them.
The wordmark face: Teko SemiBold as it is, under its own file name: a condensed technical face
that keeps "TOLVARIC" inside the sticker's width; the page asks for weight 900 and lets the
browser embolden it.

    tools/brand/fetch-sources.sh SOURCES   (puts the npm packages in SOURCES)
    /usr/bin/python3 tools/brand/make-fonts.py SOURCES
Needs Debian's python3-fontforge; the outputs are committed, so builds do not.
"""
import os
import shutil
import sys

import fontforge

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "../.."))
BRAND = os.path.join(ROOT, "frontend/public/brand")
# Font units of a 2048 em: wider than the widest stencil bridge of the source, well under a counter.
# FontForge's stroker trips an assertion on a cusp of this font at some nearby widths (100, 104).
GROW = 112


def close_gaps(font):
    for glyph in font.glyphs():
        if glyph.foreground.isEmpty():
            continue
        width = glyph.width
        glyph.stroke("circular", GROW, "round", "round", removeinternal=True)
        glyph.removeOverlap()
        glyph.stroke("circular", GROW, "round", "round", removeexternal=True)
        glyph.removeOverlap()
        glyph.correctDirection()
        glyph.width = width


def rename(font):
    font.familyname = "KWELB Ops"
    font.fontname = "KWELBOps-Regular"
    font.fullname = "KWELB Ops Regular"
    font.appendSFNTName("English (US)", "Family", "KWELB Ops")
    font.appendSFNTName("English (US)", "SubFamily", "Regular")
    font.appendSFNTName("English (US)", "Fullname", "KWELB Ops Regular")
    font.appendSFNTName("English (US)", "PostScriptName", "KWELBOps-Regular")
    font.appendSFNTName("English (US)", "UniqueID", "KWELB Ops Regular 1.004")
    font.appendSFNTName("English (US)", "Preferred Family", "KWELB Ops")
    font.appendSFNTName("English (US)", "Preferred Styles", "Regular")
    font.appendSFNTName(
        "English (US)",
        "Descriptor",
        "A solid derivative of Black Ops One with the stencil gaps closed.",
    )


def main(sources):
    black_ops = os.path.join(sources, "node_modules/@fontsource/black-ops-one")
    teko = os.path.join(sources, "node_modules/@fontsource/teko")
    font = fontforge.open(os.path.join(black_ops, "files/black-ops-one-latin-400-normal.woff2"))
    # Growing and shrinking cubic outlines is exact enough; quadratic ones break in the process.
    font.is_quadratic = False
    close_gaps(font)
    rename(font)
    font.version = "1.004"
    font.generate(os.path.join(BRAND, "KWELBOps-Regular.woff2"))
    shutil.copyfile(os.path.join(black_ops, "LICENSE"), os.path.join(BRAND, "KWELBOps-OFL.txt"))
    shutil.copyfile(os.path.join(teko, "files/teko-latin-600-normal.woff2"), os.path.join(BRAND, "Teko-SemiBold.woff2"))
    shutil.copyfile(os.path.join(teko, "LICENSE"), os.path.join(BRAND, "Teko-OFL.txt"))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: make-fonts.py SOURCES")
    main(sys.argv[1])
