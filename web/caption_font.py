"""Makes the captions' font for the page: IPAMincho cut down to the printable
ASCII the captions use, as WOFF2, renamed (the font's licence lets a changed
font be passed on only under another name), with a note that says where it
came from, how to put the original back, and the licence itself.

    caption_font.py <ipam.ttf> <Debian copyright file> <out.woff2> <out-note.txt>
"""

import sys

from fontTools import subset

FAMILY = "Quirandel Caption Mincho"
POSTSCRIPT = "QuirandelCaptionMincho-Regular"
# Copyright, version and the licence's address stay as the original states
# them; every name is replaced.
KEPT_NAME_IDS = [0, 5, 13, 14]
CAPTION_CHARACTERS = range(0x20, 0x7F)

NOTE = """\
{font} is a changed copy of IPAMincho (ipam.ttf) from Debian's
fonts-ipafont-mincho package: only the printable ASCII characters are kept,
hinting is left out, it is stored as WOFF2 and its names are changed. It was
made with fontTools by web/caption_font.py in QUIRANDEL's sources.

To use the original font instead, put ipam.ttf (from Debian's
fonts-ipafont-mincho or https://moji.or.jp/ipafont/) beside index.html and
write ipam.ttf for {font} in page.js.

The changed font, like the original, is licensed under the IPA Font License
Agreement v1.0, which follows.

"""


def licence_text(copyright_path):
    """The agreement's text: the first License: IPA... paragraph of a Debian
    machine-readable copyright file that carries one (the Files paragraph
    only names it)."""
    lines = []
    inside = False
    with open(copyright_path, encoding="utf-8") as file:
        for line in file:
            if line.startswith("License: IPA"):
                inside = True
            elif inside and line.startswith(" "):
                text = line[1:].rstrip("\n")
                lines.append("" if text == "." else text)
            elif inside:
                if lines:
                    break
                inside = False
    if not lines:
        raise SystemExit(f"caption_font.py: no IPA licence text in {copyright_path}")
    return "\n".join(lines).strip() + "\n"


def rename(font):
    names = font["name"]
    names.names = [n for n in names.names
                   if n.nameID in KEPT_NAME_IDS and (n.platformID, n.langID) == (3, 0x409)]
    for name_id, text in ((1, FAMILY), (2, "Regular"), (3, POSTSCRIPT + " subset"),
                          (4, FAMILY), (6, POSTSCRIPT)):
        names.setName(text, name_id, 3, 1, 0x409)


def main(source, copyright_path, woff2_path, note_path):
    options = subset.Options()
    options.flavor = "woff2"
    options.hinting = False
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    font = subset.load_font(source, options)
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=CAPTION_CHARACTERS)
    subsetter.subset(font)
    rename(font)
    subset.save_font(font, woff2_path, options)

    font_name = woff2_path.rsplit("/", 1)[-1]
    with open(note_path, "w", encoding="utf-8") as note:
        note.write(NOTE.format(font=font_name))
        note.write(licence_text(copyright_path))


if __name__ == "__main__":
    if len(sys.argv) != 5:
        raise SystemExit(__doc__)
    main(*sys.argv[1:])
