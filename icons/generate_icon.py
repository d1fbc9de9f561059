#!/usr/bin/env python3
"""Draws the Vantrel application icon and writes it as icon.ico.

The icon file holds one 256 x 256 image at 4 bits per pixel in the classic icon layout
(BITMAPINFOHEADER, 16-entry palette, colour image, AND mask; no PNG, no alpha channel):

    black frame    everything outside the square (16, 16)..(240, 240)
    navy border    the square's one-pixel edge
    blue field     the inside of the square, 17..239 in both directions
    white "v"      the product name's initial, lower case, roughly centred on the field

Coordinates count from the top-left corner; ranges are inclusive.

Usage: python3 generate_icon.py [OUTPUT]    (default: icon.ico next to this script)
Standard library only; the output is byte-for-byte reproducible.
"""

import pathlib
import struct
import sys

SIZE = 256
BITS_PER_PIXEL = 4

# The standard 16-colour Windows palette in index order, as (red, green, blue).
PALETTE = [
    (0, 0, 0),        # 0 black
    (128, 0, 0),      # 1 maroon
    (0, 128, 0),      # 2 green
    (128, 128, 0),    # 3 olive
    (0, 0, 128),      # 4 navy
    (128, 0, 128),    # 5 purple
    (0, 128, 128),    # 6 teal
    (128, 128, 128),  # 7 grey
    (192, 192, 192),  # 8 silver
    (255, 0, 0),      # 9 red
    (0, 255, 0),      # 10 lime
    (255, 255, 0),    # 11 yellow
    (0, 0, 255),      # 12 blue
    (255, 0, 255),    # 13 fuchsia
    (0, 255, 255),    # 14 aqua
    (255, 255, 255),  # 15 white
]
BLACK, NAVY, BLUE, WHITE = 0, 4, 12, 15

# The square inside the black frame; its outermost pixels are the navy border. The frame is
# 16 pixels wide on the left and top and 15 on the right and bottom.
SQUARE_FIRST = 16
SQUARE_LAST = 240

# The letter "v" as one polygon, in pixel-edge coordinates: pixel (x, y) covers the unit square
# from (x, y) to (x + 1, y + 1) and is white when its centre lies inside the polygon. The outline
# is our own choice: two straight arms, 24 pixels wide at the top, whose inner edges meet in a
# notch at y 144 and whose outer edges end in a flat foot 22 pixels wide. It is symmetric about
# x = 127 and fills exactly the columns 86..167 and rows 82..190.
LETTER_V = [
    (86, 82),    # top of the left arm, outer edge
    (110, 82),   # top of the left arm, inner edge
    (127, 144),  # the notch where the inner edges meet
    (144, 82),   # top of the right arm, inner edge
    (168, 82),   # top of the right arm, outer edge
    (138, 191),  # foot, right end
    (116, 191),  # foot, left end
]
LETTER_BOUNDING_BOX = (86, 82, 167, 190)  # first x, first y, last x, last y


def inside_polygon(polygon, px, py):
    """Even-odd rule: count the polygon edges that a ray from (px, py) towards +x crosses."""
    inside = False
    for (x1, y1), (x2, y2) in zip(polygon, polygon[1:] + polygon[:1]):
        if (y1 > py) != (y2 > py):
            crossing_x = x1 + (py - y1) * (x2 - x1) / (y2 - y1)
            if px < crossing_x:
                inside = not inside
    return inside


def colour_index(x, y):
    in_square = SQUARE_FIRST <= x <= SQUARE_LAST and SQUARE_FIRST <= y <= SQUARE_LAST
    if not in_square:
        return BLACK
    if x in (SQUARE_FIRST, SQUARE_LAST) or y in (SQUARE_FIRST, SQUARE_LAST):
        return NAVY
    if inside_polygon(LETTER_V, x + 0.5, y + 0.5):
        return WHITE
    return BLUE


def draw():
    """The picture as rows of palette indices, top row first."""
    return [[colour_index(x, y) for x in range(SIZE)] for y in range(SIZE)]


def bounding_box(pixels, index):
    points = [(x, y) for y, row in enumerate(pixels) for x, value in enumerate(row)
              if value == index]
    xs = [x for x, _ in points]
    ys = [y for _, y in points]
    return (min(xs), min(ys), max(xs), max(ys))


def row_stride(width, bits_per_pixel):
    """Bytes per DIB row: rows are padded to a multiple of 4 bytes."""
    return (width * bits_per_pixel + 31) // 32 * 4


def encode_icon_image(pixels):
    """The icon image: BITMAPINFOHEADER, palette, 4-bit colour rows and 1-bit mask rows.

    Both pixel arrays run from the bottom row to the top; the header's height counts the colour
    image and the mask together (2 x 256).
    """
    colour_stride = row_stride(SIZE, BITS_PER_PIXEL)
    mask_stride = row_stride(SIZE, 1)
    colour_bytes = colour_stride * SIZE
    mask_bytes = mask_stride * SIZE

    header = struct.pack(
        "<IiiHHIIiiII",
        40,                          # biSize
        SIZE,                        # biWidth
        2 * SIZE,                    # biHeight: colour image and mask
        1,                           # biPlanes
        BITS_PER_PIXEL,              # biBitCount
        0,                           # biCompression: BI_RGB
        colour_bytes + mask_bytes,   # biSizeImage
        0,                           # biXPelsPerMeter
        0,                           # biYPelsPerMeter
        0,                           # biClrUsed: 0 means all 16
        0,                           # biClrImportant
    )
    palette = b"".join(struct.pack("BBBB", blue, green, red, 0) for red, green, blue in PALETTE)

    colour = bytearray()
    for row in reversed(pixels):
        # Two pixels per byte, the left one in the high nibble.
        colour += bytes((row[x] << 4) | row[x + 1] for x in range(0, SIZE, 2))
        colour += bytes(colour_stride - SIZE // 2)
    # Every mask bit is 0: every pixel is opaque.
    mask = bytes(mask_bytes)

    assert len(header) == 40 and len(palette) == 64
    assert len(colour) == colour_bytes == 32768 and len(mask) == 8192
    return header + palette + bytes(colour) + mask


def encode_icon_file(image):
    """ICONDIR and its single ICONDIRENTRY, followed by the image."""
    directory_size = 6 + 16
    directory = struct.pack("<HHH", 0, 1, 1)  # reserved, type 1 (icon), one image
    entry = struct.pack(
        "<BBBBHHII",
        0,                # width: 0 means 256
        0,                # height: 0 means 256
        len(PALETTE),     # colour count
        0,                # reserved
        1,                # planes
        BITS_PER_PIXEL,   # bits per pixel
        len(image),       # bytes in resource
        directory_size,   # offset of the image
    )
    return directory + entry + image


def main(argv):
    default_output = pathlib.Path(__file__).with_name("icon.ico")
    output = pathlib.Path(argv[1]) if len(argv) > 1 else default_output
    pixels = draw()
    assert bounding_box(pixels, WHITE) == LETTER_BOUNDING_BOX, bounding_box(pixels, WHITE)
    image = encode_icon_image(pixels)
    assert len(image) == 41064
    output.write_bytes(encode_icon_file(image))
    print(f"wrote {output} ({output.stat().st_size} bytes)")


if __name__ == "__main__":
    main(sys.argv)
