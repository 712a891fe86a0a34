#!/usr/bin/env python3
"""Writes the seed corpora and dictionaries under fuzz/.

Every seed is made here from generated pixels: PNG, BMP, GIF and font files, and the inputs of the
differential targets, by hand with the standard library; JPEG, WebP and the settings documents by fuzz_seed_writer (built from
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


# ---- differential targets: leading fields as each target reads them, then value bytes ----

def values(count, seed_value):
    """`count` pseudo-random bytes from a fixed seed (a linear congruential generator)."""
    out = bytearray()
    state = seed_value
    for _ in range(count):
        state = (state * 1664525 + 1013904223) & 0xFFFFFFFF
        out.append(state >> 24)
    return bytes(out)


def u16(value):
    return struct.pack("<H", value)


def make_differential():
    # width - 1 (2 bytes), height - 1, three radius bytes (below 192: r % 24; above: r - 160),
    # workers - 1, value kind
    for name, w, h, radii, workers, kind in [
            ("one_pixel", 1, 1, (1, 2, 3), 1, 0), ("column", 1, 40, (7, 0, 2), 2, 1),
            ("row", 40, 1, (200, 2, 7), 2, 2), ("rings_wrap_two_bands", 300, 20, (1, 2, 200), 2, 1),
            ("rings_wrap", 90, 66, (7, 2, 200), 1, 1),
            ("wide_row_limit", 531, 11, (16, 17, 0), 3, 2), ("four_bands", 700, 8, (1, 23, 255), 4, 4),
            ("sparse", 257, 17, (1, 6, 0), 2, 3)]:
        seed("fuzz_box_sums", name, u16(w - 1) + bytes([h - 1, *radii, workers - 1, kind]) + values(97, w * 7 + h))
    # width - 1 (2 bytes), height - 1 (2 bytes), peak choice, peak byte, value kind, order of the
    # split scan's parts
    for name, w, h, peak, kind, order, data in [
            ("ones_power_of_two_at_split", 4096, 8, 1, 0, 1, b"\xff"),
            ("ones_one_under", 4096, 8, 1, 0, 2, b"\x00" + b"\xff" * 4095),
            ("uniform_two_threads", 1000, 32, 0, 1, 2, values(211, 5)),
            ("dyadic_tall", 17, 1900, 0, 2, 0, values(61, 6)),
            ("faint", 3, 10000, 2, 1, 1, bytes([0, 0, 1, 0]) * 7 + values(9, 7)),
            ("sparse_peaks", 1000, 30, 0, 3, 2, values(300, 8)), ("tiny", 7, 3, 3, 0, 0, values(21, 9)),
            ("float_bits", 640, 50, 5, 4, 2, values(400, 10))]:
        seed("fuzz_outline_sums", name,
             u16(w - 1) + u16(h - 1) + bytes([peak, 77, kind, order]) + data)
    # width - 1 (2 bytes), height - 1, radius + 1, strength byte, workers - 1, value kind
    for name, w, h, radius, strength, workers, kind in [
            ("one_pixel", 1, 1, 1, 120, 1, 0), ("small", 7, 5, 2, 60, 1, 1), ("two_bands", 200, 20, 3, 239, 2, 0),
            ("radius_past_limit", 64, 60, 5, 0, 4, 2), ("negative_strength", 33, 9, 1, 244, 3, 0),
            ("strong", 120, 30, 2, 252, 2, 1), ("radius_below_one", 9, 9, -1, 100, 1, 0)]:
        seed("fuzz_bilateral", name,
             u16(w - 1) + bytes([h - 1, radius + 1, strength, workers - 1, kind]) + values(3 * 41, w + h))
    # palette choice (0: 16 colours, 1: 256, 2: custom with its length - 1 in 2 bytes), metric, then
    # a custom palette's colours and the colours asked for, three bytes each
    for metric in range(11):
        for choice, length in [(0, 0), (1, 0), (2, 5), (2, 300)]:
            head = bytes([choice]) + (u16(length - 1) if choice == 2 else b"") + bytes([metric])
            seed("fuzz_palette_lookup", "metric%d_%s" % (metric, ["vga16", "ansi256", "custom"][choice] +
                                                           (str(length) if choice == 2 else "")),
                 head + values(3 * length + 3 * 24, metric * 4 + choice + length))
    # image width - 1, height - 1, columns - 1, rows - 1, flags (bit 0 interlaced, bit 1 precomputed
    # rectangles, bits 2-3 sampling grid 1x1/2x2/4x4/4x8, bit 4 iCE), first column of a run, profile,
    # tolerance byte, metric, six weights, eight rectangle bytes
    for name, w, h, cols, rows, flags, first_x, profile, metric in [
            ("odd_cells", 61, 37, 7, 5, 0b00110, 0, 1, 0), ("cells_under_a_pixel", 5, 3, 13, 11, 0b00101, 5, 0, 7),
            ("exact_split", 64, 48, 3, 2, 0b01010, 0, 2, 3), ("wide_cells", 100, 17, 9, 4, 0b01111, 2, 4, 8),
            ("one_pixel", 1, 1, 2, 3, 0b00000, 0, 5, 1), ("runs", 61, 37, 37, 5, 0b11000, 5, 1, 9),
            ("wide_image", 160, 40, 40, 2, 0b00111, 0, 3, 10), ("full_rows", 24, 2, 24, 2, 0b00100, 0, 2, 5)]:
        seed("fuzz_cell_sampling", name,
             bytes([w - 1, h - 1, cols - 1, rows - 1, flags, first_x, profile, 40, metric,
                    150, 170, 160, 176, 156, 112, 0, w + 3, 2, h // 2, 3, 1, 200, 9]) + values(4 * 50, w * h))
    # single row: bytes per pixel - 1, pixels - 1 (2 bytes), filter, four piece lengths; image:
    # width - 1 (2 bytes), height - 1, colour type (0 grey, 1 grey + alpha, 2 RGB, 3 RGBA)
    for name, pixel_bytes, pixels, filt, w, h, color in [
            ("sub_rgb_513x7", 3, 67, 1, 513, 7, 2), ("up_gray", 1, 600, 2, 1025, 9, 0),
            ("average_rgba", 4, 31, 3, 513, 6, 3), ("paeth_rgb16", 6, 17, 4, 1031, 5, 2),
            ("paeth_gray_alpha", 2, 64, 4, 517, 8, 1), ("none_rgba16", 8, 9, 0, 3, 12, 3),
            ("unknown_filter", 3, 5, 7, 1, 1, 2), ("paeth_one_pixel", 1, 1, 4, 1, 1, 0)]:
        seed("fuzz_png_unfilter", name,
             bytes([pixel_bytes - 1]) + u16(pixels - 1) + bytes([filt, 2, 5, 1, 3]) + u16(w - 1) +
             bytes([h - 1, color]) + values(173, pixels + w))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    subprocess.run([sys.argv[1], str(CORPUS)], check=True)
    make_png()
    make_bmp()
    make_gif()
    make_animated_webp()
    make_fonts()
    make_differential()
    make_dictionaries()


if __name__ == "__main__":
    main()
