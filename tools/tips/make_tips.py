#!/usr/bin/env python3
"""Writes Velmor's tips file (data/Velmor.tip) with a small picture per tip.

Usage: tools/tips/make_tips.py [OUTPUT]   (default: data/Velmor.tip)

The file layout (little-endian): int32 -1, int32 tip count, then per tip
int32 id, uint32 text offset, uint32 picture offset; at a text offset a
uint16 length and the text ("$" switches emphasis, "#" starts a paragraph);
at a picture offset a GIF image. Only the standard library is used, so the
file can be regenerated anywhere; the output is deterministic.
"""

import os
import struct
import sys

SIZE = 40  # pictures are SIZE x SIZE pixels

# Palette: 0 background, 1 outline, 2 accent, 3 light fill.
PALETTE = [(255, 255, 255), (40, 60, 110), (220, 120, 30), (200, 215, 240)]


class Canvas:
    def __init__(self):
        self.px = [[0] * SIZE for _ in range(SIZE)]

    def set(self, x, y, c):
        if 0 <= x < SIZE and 0 <= y < SIZE:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c, fill=None):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                edge = x in (x0, x1) or y in (y0, y1)
                if edge:
                    self.set(x, y, c)
                elif fill is not None:
                    self.set(x, y, fill)

    def line(self, x0, y0, x1, y1, c):
        steps = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(steps + 1):
            self.set(round(x0 + (x1 - x0) * i / steps), round(y0 + (y1 - y0) * i / steps), c)

    def circle(self, cx, cy, r, c, fill=None):
        for y in range(cy - r, cy + r + 1):
            for x in range(cx - r, cx + r + 1):
                d = (x - cx) ** 2 + (y - cy) ** 2
                if r * r - r <= d <= r * r + r:
                    self.set(x, y, c)
                elif d < r * r - r and fill is not None:
                    self.set(x, y, fill)


def envelope(c):
    c.rect(5, 10, 34, 29, 1, fill=3)
    c.line(5, 10, 19, 21, 1)
    c.line(34, 10, 20, 21, 1)


def picture_download():
    c = Canvas()
    envelope(c)
    for y in range(1, 8):
        c.line(20 - (7 - y) // 2, y, 20 + (7 - y) // 2, y, 2)
    c.rect(19, 0, 21, 3, 2, fill=2)
    return c


def picture_threads():
    c = Canvas()
    for i, (x, y) in enumerate([(6, 6), (14, 16), (14, 28), (22, 22)]):
        c.rect(x, y, x + 14, y + 6, 1, fill=3 if i else 2)
    c.line(9, 12, 9, 19, 1)
    c.line(9, 19, 13, 19, 1)
    c.line(9, 19, 9, 31, 1)
    c.line(9, 31, 13, 31, 1)
    c.line(17, 22, 17, 25, 1)
    c.line(17, 25, 21, 25, 1)
    return c


def picture_keywords():
    c = Canvas()
    for x0, d in ((6, 1), (33, -1)):
        c.line(x0, 8, x0, 31, 1)
        c.line(x0, 8, x0 + 4 * d, 8, 1)
        c.line(x0, 31, x0 + 4 * d, 31, 1)
    for y in (14, 19, 24):
        c.line(13, y, 26, y, 2)
    return c


def picture_rules():
    c = Canvas()
    for y in range(6, 20):
        half = 14 - (y - 6)
        c.line(20 - half, y, 20 + half, y, 3)
    c.line(6, 6, 34, 6, 1)
    c.line(6, 6, 17, 20, 1)
    c.line(34, 6, 23, 20, 1)
    c.rect(17, 20, 23, 32, 1, fill=3)
    c.circle(31, 30, 5, 2, fill=2)
    return c


def picture_search():
    c = Canvas()
    c.circle(16, 16, 10, 1, fill=3)
    for d in range(9):
        c.line(23 + d, 23 + d, 25 + d, 23 + d, 2)
        c.line(23 + d, 24 + d, 25 + d, 24 + d, 2)
    return c


def picture_recent():
    c = Canvas()
    c.circle(20, 20, 15, 1, fill=3)
    c.line(20, 20, 20, 9, 2)
    c.line(20, 20, 28, 24, 2)
    c.rect(19, 19, 21, 21, 1, fill=1)
    return c


def picture_profiles():
    c = Canvas()
    c.rect(4, 14, 17, 25, 1, fill=3)
    c.line(0, 17, 4, 17, 1)
    c.line(0, 22, 4, 22, 1)
    c.rect(22, 14, 35, 25, 1, fill=2)
    c.line(35, 19, 39, 19, 1)
    c.line(17, 19, 22, 19, 1)
    return c


def picture_import():
    c = Canvas()
    c.rect(6, 18, 33, 34, 1, fill=3)
    c.line(6, 18, 12, 12, 1)
    c.line(33, 18, 27, 12, 1)
    c.rect(18, 2, 21, 16, 2, fill=2)
    for y in range(16, 24):
        c.line(19 - (23 - y), y, 20 + (23 - y), y, 2)
    return c


TIPS = [
    (1, picture_download,
     "#$Check & send EMail$: press F5 to download new mail from all your POP3 accounts, one after the other, "
     "and to send the mail that is waiting.#Velmor can also check on a timer: the interval is part of "
     "your online and offline profiles."),
    (2, picture_threads,
     "#$Conversations stay together.$ Every downloaded message is placed below the message it answers, "
     "found by its Message-ID, its In-Reply-To line and its subject.#Choose how eagerly threads are "
     "detected with \"Automatic thread detection\" in the options."),
    (3, picture_keywords,
     "#$Keywords in brackets$ file your mail for you: a subject such as \"[work,urgent] Budget\" carries "
     "the keywords work and urgent.#Give a folder a list of keywords, and incoming mail with one of them "
     "moves there by itself."),
    (4, picture_rules,
     "#$Rules belong to folders.$ Each folder can have its own rules, with up to eight conditions and "
     "eight actions each.#A rule runs on every message that enters its folder: it can move, mark, "
     "answer or delete it, and add or remove keywords."),
    (5, picture_search,
     "#$Find more than plain words.$ Tick \"Text is a regular expression\" in the find window to search "
     "with Velmor's own pattern language: character sets in brackets, repeats in braces, and \"&\" "
     "and \"|\" to combine parts.#Searches run in the background, so you can keep reading."),
    (6, picture_recent,
     "#$Recently Received$ lists the mail of your latest downloads in one place, whatever folder the "
     "rules and keywords moved it to.#Open it to catch up quickly after a check for new mail."),
    (7, picture_profiles,
     "#$Online or offline?$ Velmor keeps two profiles of communication settings, one for when you are "
     "connected and one for when you are not.#Switch between them with one click; each has its own "
     "check interval."),
    (8, picture_import,
     "#$Bring your old mail along.$ The import wizard reads mbox files and the mailboxes of other mail "
     "programs, folders and all.#Single messages (.eml) and address cards (.vcf) can be imported too."),
]


def lzw_encode(pixels, min_code_size):
    """GIF flavour of LZW: variable-width codes, packed least significant bit first."""
    clear = 1 << min_code_size
    end = clear + 1
    out = bytearray()
    bits = 0
    nbits = 0

    def emit(code, width):
        nonlocal bits, nbits
        bits |= code << nbits
        nbits += width
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8

    def reset():
        return {(i,): i for i in range(clear)}, end + 1, min_code_size + 1

    table, next_code, width = reset()
    emit(clear, width)
    current = (pixels[0],)
    for p in pixels[1:]:
        candidate = current + (p,)
        if candidate in table:
            current = candidate
            continue
        emit(table[current], width)
        if next_code < 4096:
            table[candidate] = next_code
            next_code += 1
            if next_code > (1 << width) and width < 12:
                width += 1
        else:
            emit(clear, width)
            table, next_code, width = reset()
        current = (p,)
    emit(table[current], width)
    emit(end, width)
    if nbits:
        out.append(bits & 0xFF)
    return bytes(out)


def gif(canvas):
    pixels = [v for row in canvas.px for v in row]
    data = bytearray(b"GIF89a")
    data += struct.pack("<HHBBB", SIZE, SIZE, 0x80 | 0x01, 0, 0)  # 4-colour global table
    for r, g, b in PALETTE:
        data += bytes((r, g, b))
    data += b"\x2c" + struct.pack("<HHHHB", 0, 0, SIZE, SIZE, 0)
    min_code_size = 2
    data.append(min_code_size)
    encoded = lzw_encode(pixels, min_code_size)
    for i in range(0, len(encoded), 255):
        chunk = encoded[i:i + 255]
        data.append(len(chunk))
        data += chunk
    data += b"\x00\x3b"
    return bytes(data)


def build():
    header_size = 8 + 12 * len(TIPS)
    body = bytearray()
    index = bytearray()
    for tip_id, draw, text in TIPS:
        raw = text.encode("utf-8")
        assert len(raw) < 65536
        text_at = header_size + len(body)
        body += struct.pack("<H", len(raw)) + raw
        pic_at = header_size + len(body)
        body += gif(draw())
        index += struct.pack("<iII", tip_id, text_at, pic_at)
    return struct.pack("<ii", -1, len(TIPS)) + bytes(index) + bytes(body)


def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "data", "Velmor.tip")
    os.makedirs(os.path.dirname(target), exist_ok=True)
    with open(target, "wb") as f:
        f.write(build())


if __name__ == "__main__":
    main()
