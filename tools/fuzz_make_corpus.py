#!/usr/bin/env python3
"""Writes the seed corpora and dictionaries under fuzz/.

Every seed is made here from generated pixels: PNG, BMP, GIF and font files by hand with the
standard library; JPEG, WebP and the settings documents by fuzz_seed_writer (built from
tools/fuzz_seed_writer.cpp), whose path is the one argument. Existing seeds of the same name are
replaced; other files (regression inputs) are left alone.

    tools/fuzz_make_corpus.py build/fuzz/fuzz_seed_writer
"""

import json
import pathlib
import re
import struct
import subprocess
import sys
import zlib

ROOT = pathlib.Path(__file__).resolve().parent.parent
CORPUS = ROOT / "fuzz" / "corpus"
DICT = ROOT / "fuzz" / "dict"


def seed(target, name, data):
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data)


def pixel(x, y, w, h):
    """A gradient with hard edges and varied alpha, as (r, g, b, a)."""
    return (x * 255 // max(1, w - 1), y * 255 // max(1, h - 1), ((x // 3 + y // 2) % 2) * 255,
            0 if (x + y) % 4 == 0 else 200 + x % 56)


# ---- PNG ----

def png_chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def png_sample(value8, depth):
    return value8 >> (8 - depth) if depth < 8 else value8 * 257 if depth == 16 else value8


def png_row(samples, depth):
    """Packs one row of samples (0 .. 2^depth - 1) at the given bit depth."""
    if depth == 16:
        return b"".join(struct.pack(">H", s) for s in samples)
    if depth == 8:
        return bytes(samples)
    out, acc, bits = bytearray(), 0, 0
    for s in samples:
        acc, bits = (acc << depth) | s, bits + depth
        if bits == 8:
            out.append(acc)
            acc, bits = 0, 0
    if bits:
        out.append(acc << (8 - bits))
    return bytes(out)


ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def png_file(w, h, color_type, depth, interlaced=False, palette=None, trns=None, filter_type=1):
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[color_type]

    def samples(x, y):
        r, g, b, a = pixel(x, y, w, h)
        if color_type == 3:
            return [(x + y * w) % len(palette)]
        gray = (r * 3 + g * 6 + b) // 10
        chosen = {0: [gray], 2: [r, g, b], 4: [gray, a], 6: [r, g, b, a]}[color_type]
        return [png_sample(v, depth) for v in chosen]

    def raw_rows(xs, ys):
        data = bytearray()
        bpp = max(1, channels * depth // 8)
        for y in ys:
            row = png_row([s for x in xs for s in samples(x, y)], depth)
            if filter_type == 1:  # Sub
                row = bytes((row[i] - (row[i - bpp] if i >= bpp else 0)) & 0xFF for i in range(len(row)))
            data += bytes([filter_type]) + row
        return data

    if interlaced:
        data = bytearray()
        for x0, y0, dx, dy in ADAM7:
            xs, ys = range(x0, w, dx), range(y0, h, dy)
            if len(xs) and len(ys):
                data += raw_rows(xs, ys)
    else:
        data = raw_rows(range(w), range(h))
    out = b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, depth, color_type, 0, 0,
                                                                    1 if interlaced else 0))
    if palette:
        out += png_chunk(b"PLTE", b"".join(bytes(c) for c in palette))
    if trns is not None:
        out += png_chunk(b"tRNS", trns)
    out += png_chunk(b"tEXt", b"Comment\x00made by fuzz_make_corpus")
    out += png_chunk(b"IDAT", zlib.compress(bytes(data), 9))
    return out + png_chunk(b"IEND", b"")


def make_png():
    palette = [(i * 40 % 256, i * 90 % 256, i * 150 % 256) for i in range(6)]
    seed("fuzz_png", "rgb8.png", png_file(7, 5, 2, 8))
    seed("fuzz_png", "rgba8.png", png_file(6, 4, 6, 8))
    seed("fuzz_png", "rgba16.png", png_file(3, 3, 6, 16))
    seed("fuzz_png", "gray1.png", png_file(11, 3, 0, 1))
    seed("fuzz_png", "gray4_trns.png", png_file(5, 4, 0, 4, trns=struct.pack(">H", 3)))
    seed("fuzz_png", "gray16.png", png_file(4, 2, 0, 16, filter_type=0))
    seed("fuzz_png", "gray_alpha8.png", png_file(4, 4, 4, 8))
    seed("fuzz_png", "palette4_trns.png", png_file(9, 3, 3, 4, palette=palette, trns=bytes([0, 128, 255])))
    seed("fuzz_png", "palette2.png", png_file(5, 2, 3, 2, palette=palette[:4]))
    seed("fuzz_png", "rgb8_adam7.png", png_file(10, 9, 2, 8, interlaced=True))
    seed("fuzz_png", "rgb_trns.png", png_file(3, 2, 2, 8, trns=struct.pack(">HHH", 0, 0, 255)))


# ---- BMP ----

def bmp_rows(w, h, bits, index_of=None):
    rows = []
    for y in range(h):
        row = bytearray()
        if bits in (1, 4, 8):
            row = png_row([index_of(x, y) for x in range(w)], bits)
        for x in range(w):
            r, g, b, a = pixel(x, y, w, h)
            if bits == 24:
                row += bytes([b, g, r])
            elif bits == 32:
                row += bytes([b, g, r, a])
            elif bits == 16:
                row += struct.pack("<H", ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3))
        row += b"\x00" * (-len(row) % 4)
        rows.append(bytes(row))
    return rows


def bmp_file(w, h, bits, compression=0, header_size=40, top_down=False, masks=None, colors=0, rle=None):
    index_of = (lambda x, y: (x + 2 * y) % (1 << bits)) if bits <= 8 else None
    palette = b""
    if bits <= 8:
        count = colors or (1 << bits)
        entry = 3 if header_size == 12 else 4
        palette = b"".join(bytes([i * 37 % 256, i * 91 % 256, i * 13 % 256] + [0] * (entry - 3)) for i in range(count))
    if rle is not None:
        pixels = rle
    else:
        rows = bmp_rows(w, h, bits, index_of)
        pixels = b"".join(rows if top_down else reversed(rows))
    if header_size == 12:
        info = struct.pack("<IHHHH", 12, w, h, 1, bits)
    else:
        info = struct.pack("<IiiHHIIiiII", header_size, w, -h if top_down else h, 1, bits, compression,
                           len(pixels), 2835, 2835, colors, 0)
        extra = b""
        if masks:
            extra = struct.pack("<IIII", *masks)
        info += extra
        info += b"\x00" * (header_size - len(info))
        if compression == 3 and header_size == 40:
            info += struct.pack("<III", *masks[:3])  # masks after a short header
    offset = 14 + len(info) + len(palette)
    return b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + info + palette + pixels


def make_bmp():
    seed("fuzz_bmp", "rgb24.bmp", bmp_file(7, 5, 24))
    seed("fuzz_bmp", "rgb24_top_down.bmp", bmp_file(5, 3, 24, top_down=True))
    seed("fuzz_bmp", "bgra32_v5.bmp", bmp_file(4, 3, 32, compression=3, header_size=124,
                                             masks=(0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)))
    seed("fuzz_bmp", "bgrx32.bmp", bmp_file(3, 3, 32))
    seed("fuzz_bmp", "rgb565_bitfields.bmp", bmp_file(5, 2, 16, compression=3, masks=(0xF800, 0x07E0, 0x001F, 0)))
    seed("fuzz_bmp", "pal8.bmp", bmp_file(6, 4, 8, colors=16))
    seed("fuzz_bmp", "pal4.bmp", bmp_file(9, 3, 4))
    seed("fuzz_bmp", "pal1.bmp", bmp_file(13, 2, 1))
    seed("fuzz_bmp", "os2_core_pal8.bmp", bmp_file(4, 2, 8, header_size=12))
    # RLE8: a run, a literal run, end of line, a delta, end of bitmap.
    rle8 = bytes([3, 1, 0, 3, 2, 3, 4, 0, 0, 0, 0, 2, 1, 0, 2, 5, 0, 0, 0, 1])
    seed("fuzz_bmp", "rle8.bmp", bmp_file(6, 3, 8, compression=1, colors=8, rle=rle8))
    rle4 = bytes([4, 0x12, 0, 3, 0x34, 0x50, 0, 0, 5, 0x67, 0, 1])
    seed("fuzz_bmp", "rle4.bmp", bmp_file(5, 2, 4, compression=2, rle=rle4))


# ---- GIF ----

def lzw_codes(indices, min_code_size):
    """LZW data that only ever sends literals, with a clear code before the table would widen."""
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1
    width, out, acc, bits = min_code_size + 1, bytearray(), 0, 0
    per_clear = (1 << width) - end - 2
    codes = []
    for i, value in enumerate(indices):
        if i % per_clear == 0:
            codes.append(clear)
        codes.append(value)
    codes.append(end)
    for code in codes:
        acc |= code << bits
        bits += width
        while bits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            bits -= 8
    if bits:
        out.append(acc)
    blocks = bytearray([min_code_size])
    for i in range(0, len(out), 255):
        part = out[i:i + 255]
        blocks += bytes([len(part)]) + part
    return bytes(blocks + b"\x00")


def gif_image(x, y, w, h, colors, local_table=False, interlaced=False, transparent=None, delay=0):
    depth = max(1, (len(colors) - 1).bit_length())
    table = b"".join(bytes(c) for c in colors) + b"\x00\x00\x00" * ((1 << depth) - len(colors))
    rows = [[(cx + cy) % len(colors) for cx in range(w)] for cy in range(h)]
    if interlaced:
        order = [r for start, step in ((0, 8), (4, 8), (2, 4), (1, 2)) for r in range(start, h, step)]
        rows = [rows[r] for r in order]
    out = b""
    if transparent is not None or delay:
        flags = 0x01 if transparent is not None else 0
        out += b"\x21\xF9\x04" + bytes([flags | 0x08]) + struct.pack("<H", delay) + bytes([transparent or 0, 0])
    packed = (0x80 | (depth - 1) if local_table else 0) | (0x40 if interlaced else 0)
    out += b"\x2C" + struct.pack("<HHHHB", x, y, w, h, packed)
    if local_table:
        out += table
    return out + lzw_codes([v for row in rows for v in row], max(2, depth))


def gif_file(w, h, colors, images, global_table=True, loop=False):
    depth = max(1, (len(colors) - 1).bit_length())
    packed = (0x80 | 0x70 | (depth - 1)) if global_table else 0
    out = b"GIF89a" + struct.pack("<HHBBB", w, h, packed, 0, 0)
    if global_table:
        out += b"".join(bytes(c) for c in colors) + b"\x00\x00\x00" * ((1 << depth) - len(colors))
    if loop:
        out += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"
    return out + b"".join(images) + b"\x3B"


def make_gif():
    colors = [(0, 0, 0), (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255)]
    seed("fuzz_gif", "global.gif", gif_file(8, 5, colors, [gif_image(0, 0, 8, 5, colors)]))
    seed("fuzz_gif", "local_interlaced.gif", gif_file(6, 9, colors, [gif_image(0, 0, 6, 9, colors[:3], True, True)],
                                                      global_table=False))
    seed("fuzz_gif", "transparent_offset.gif",
         gif_file(10, 10, colors, [gif_image(2, 3, 5, 4, colors, transparent=1)]))
    seed("fuzz_gif", "animated.gif", gif_file(
        4, 4, colors, [gif_image(0, 0, 4, 4, colors, delay=10), gif_image(1, 1, 2, 2, colors, delay=10)], loop=True))
    big = [(i, 255 - i, i * 7 % 256) for i in range(256)]
    seed("fuzz_gif", "palette256.gif", gif_file(20, 3, big, [gif_image(0, 0, 20, 3, big)]))


# ---- WebP (animated, around a still image from fuzz_seed_writer) ----

def riff_chunk(kind, body):
    return kind + struct.pack("<I", len(body)) + body + (b"\x00" if len(body) % 2 else b"")


def make_animated_webp():
    still = (CORPUS / "fuzz_webp" / "lossless_alpha.webp").read_bytes()
    frame_chunk = still[12:]  # the VP8L chunk after "RIFF" size "WEBP"
    width, height = 5, 7
    vp8x = riff_chunk(b"VP8X", bytes([0x12, 0, 0, 0]) + struct.pack("<I", width - 1)[:3] +
                      struct.pack("<I", height - 1)[:3])
    anim = riff_chunk(b"ANIM", struct.pack("<IH", 0x00000000, 0))
    frames = b""
    for x, y in ((0, 0), (1, 1)):
        header = struct.pack("<I", x // 2)[:3] + struct.pack("<I", y // 2)[:3] + \
            struct.pack("<I", width - 1)[:3] + struct.pack("<I", height - 1)[:3] + struct.pack("<I", 100)[:3] + b"\x00"
        frames += riff_chunk(b"ANMF", header + frame_chunk)
    body = b"WEBP" + vp8x + anim + frames
    seed("fuzz_webp", "animated.webp", b"RIFF" + struct.pack("<I", len(body)) + body)


# ---- font banks ----

def make_fonts():
    bank = bytes((g * 7 + row * 13) % 256 for g in range(256) for row in range(16))
    palette48 = bytes(range(48))
    seed("fuzz_font_import", "raw.fnt", bank)
    seed("fuzz_font_import", "xbin_font.xb", b"XBIN\x1a" + struct.pack("<HH", 80, 25) + bytes([16, 0x02]) + bank)
    seed("fuzz_font_import", "xbin_palette_font.xb",
         b"XBIN\x1a" + struct.pack("<HH", 80, 25) + bytes([0, 0x03]) + palette48 + bank + b"\x00" * 8)
    seed("fuzz_font_import", "xbin_512.xb", b"XBIN\x1a" + struct.pack("<HH", 1, 1) + bytes([16, 0x12]) + bank + bank)
    seed("fuzz_font_import", "xbin_height8.xb", b"XBIN\x1a" + struct.pack("<HH", 1, 1) + bytes([8, 0x02]) + bank[:2048])
    seed("fuzz_font_import", "artworx.adf", bytes([1]) + bytes(range(192)) + bank + b"\x00" * 64)


# ---- dictionaries ----

def make_dictionaries():
    DICT.mkdir(parents=True, exist_ok=True)

    def write(name, tokens):
        lines = []
        for token in tokens:
            escaped = "".join(c if 32 <= ord(c) < 127 and c not in '"\\' else "\\x%02X" % ord(c) for c in token)
            lines.append('"%s"' % escaped)
        (DICT / name).write_text("# Tokens for libFuzzer -dict=, written by tools/fuzz_make_corpus.py\n" +
                                 "\n".join(lines) + "\n")

    keys = set()

    def walk(node):
        if isinstance(node, dict):
            for k, v in node.items():
                keys.add(k)
                walk(v)
        elif isinstance(node, list):
            for v in node:
                walk(v)

    for folder in ("fuzz_profile_json", "fuzz_ui_state_json", "fuzz_presets_json"):
        for path in sorted((CORPUS / folder).glob("*.json")):
            walk(json.loads(path.read_text()))
    header = (ROOT / "quibgui" / "app" / "settings_json" / "json_enum_names.h").read_text()
    names = set(re.findall(r'"([A-Za-z0-9]+)"', header))
    structural = ["{", "}", "[", "]", ":", ",", "true", "false", "null", "-", "1e38", "-1e38", "3.4e38",
                  "1e-45", "0.0", "255", "256", "4294967295", "18446744073709551615", "\\u0000", "\\\"", " "]
    write("json.dict", structural + ['"%s"' % k for k in sorted(keys)] + ['"%s"' % n for n in sorted(names)])
    write("png.dict", ["\x89PNG\r\n\x1a\n", "IHDR", "PLTE", "IDAT", "IEND", "tRNS", "gAMA", "cHRM", "sRGB",
                       "iCCP", "sBIT", "bKGD", "pHYs", "tEXt", "zTXt", "iTXt", "acTL", "fcTL", "fdAT"])
    write("jpeg.dict", ["\xFF\xD8", "\xFF\xD9", "\xFF\xC0", "\xFF\xC1", "\xFF\xC2", "\xFF\xC4", "\xFF\xDA",
                        "\xFF\xDB", "\xFF\xDD", "\xFF\xE0", "\xFF\xE1", "\xFF\xEE", "\xFF\xFE", "JFIF\x00",
                        "Exif\x00\x00", "Adobe"] + ["\xFF" + chr(0xD0 + i) for i in range(8)])
    write("gif.dict", ["GIF87a", "GIF89a", "\x21\xF9\x04", "\x21\xFF\x0BNETSCAPE2.0", "\x21\xFE", "\x21\x01",
                       "\x2C", "\x3B", "\x00"])
    write("webp.dict", ["RIFF", "WEBP", "VP8 ", "VP8L", "VP8X", "ALPH", "ANIM", "ANMF", "ICCP", "EXIF", "XMP ",
                        "\x2F", "\x9D\x01\x2A"])
    write("bmp.dict", ["BM", "BA", "CI", "CP", "IC", "PT", "\x0C\x00\x00\x00", "\x28\x00\x00\x00",
                       "\x6C\x00\x00\x00", "\x7C\x00\x00\x00", "\x40\x00\x00\x00", "\x38\x00\x00\x00",
                       "\x01\x00\x00\x00", "\x02\x00\x00\x00", "\x03\x00\x00\x00", "\x06\x00\x00\x00",
                       "\xFF\xFF\xFF\xFF", "\x00\x00\x00\x80"])
    write("font.dict", ["XBIN\x1a", "\x00\x10", "\x10\x02", "\x10\x03", "\x00\x12"])


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    subprocess.run([sys.argv[1], str(CORPUS)], check=True)
    make_png()
    make_bmp()
    make_gif()
    make_animated_webp()
    make_fonts()
    make_dictionaries()


if __name__ == "__main__":
    main()
