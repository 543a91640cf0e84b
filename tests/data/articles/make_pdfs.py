#!/usr/bin/env python3
"""Writes the small PDFs of the article-reading tests: a text PDF whose characters come through a
ToUnicode map (no font embedded, so the file stays small), a scanned PDF (a page image, no text)
and a PDF locked by a user password (RC4, 40 bits). Run from this folder; the output is committed."""
import hashlib
import zlib


def pdf(objects):
    """objects: list of bytes (object bodies), numbered from 1; the first is the catalog."""
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    return out, xref


def finish(out, xref, count, extra=b""):
    out += b"trailer\n<< /Size %d /Root 1 0 R %s>>\nstartxref\n%d\n%%%%EOF\n" % (count + 1, extra, xref)
    return bytes(out)


def stream(data, extra=b""):
    return b"<< /Length %d %s>>\nstream\n" % (len(data), extra) + data + b"\nendstream"


def text_pdf(pages, encrypt=None):
    """pages: lists of (x, y, text) lines in points, size 12. Returns the file's bytes."""
    chars = sorted({c for page in pages for _, _, line in page for c in line})
    cid = {c: i + 1 for i, c in enumerate(chars)}
    widths = b" ".join(b"%d [%d]" % (cid[c], 1000 if ord(c) > 0x2000 else 500) for c in chars)
    tounicode = (b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                 b"/CMapName /Article def 1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                 + b"%d beginbfchar\n" % len(chars)
                 + b"".join(b"<%04X> <%s>\n" % (cid[c], c.encode("utf-16-be").hex().upper().encode()) for c in chars)
                 + b"endbfchar endcmap CMapName currentdict /CMap defineresource pop end end")
    # 1 catalog, 2 pages, 3 font, 4 descendant, 5 tounicode, then per page: page, content
    kids = b" ".join(b"%d 0 R" % (6 + 2 * i) for i in range(len(pages)))
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, len(pages)),
        b"<< /Type /Font /Subtype /Type0 /BaseFont /ArticleSong /Encoding /Identity-H "
        b"/DescendantFonts [4 0 R] /ToUnicode 5 0 R >>",
        b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ArticleSong "
        b"/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
        b"/FontDescriptor << /Type /FontDescriptor /FontName /ArticleSong /Flags 4 /FontBBox [0 -200 1000 900] "
        b"/ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 700 /StemV 80 >> /DW 1000 /W [%s] >>" % widths,
        None,
    ]
    streams = {5: tounicode}
    for i, page in enumerate(pages):
        content = b"BT /F1 12 Tf\n" + b"".join(
            b"1 0 0 1 %d %d Tm <%s> Tj\n" % (x, y, b"".join(b"%04X" % cid[c] for c in line)) for x, y, line in page
        ) + b"ET"
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 420 600] "
                       b"/Resources << /Font << /F1 3 0 R >> >> /Contents %d 0 R >>" % (7 + 2 * i))
        objects.append(None)
        streams[7 + 2 * i] = content
    key = None
    trailer = b""
    if encrypt:
        key, dictionary, file_id = rc4_key(encrypt)
        objects.append(dictionary)
        trailer = b"/Encrypt %d 0 R /ID [<%s> <%s>] " % (len(objects), file_id.hex().encode(), file_id.hex().encode())
    for number, data in streams.items():
        if key:
            data = rc4(hashlib.md5(key + number.to_bytes(3, "little") + b"\0\0").digest()[:10], data)
        objects[number - 1] = stream(data)
    out, xref = pdf(objects)
    return finish(out, xref, len(objects), trailer)


PAD = bytes.fromhex("28BF4E5E4E758A4164004E56FFFA01082E2E00B6D0683E802F0CA9FE6453697A")


def rc4(key, data):
    s = list(range(256))
    j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) % 256
        s[i], s[j] = s[j], s[i]
    i = j = 0
    out = bytearray()
    for byte in data:
        i = (i + 1) % 256
        j = (j + s[i]) % 256
        s[i], s[j] = s[j], s[i]
        out.append(byte ^ s[(s[i] + s[j]) % 256])
    return bytes(out)


def rc4_key(user_password):
    """The standard security handler, revision 2: the file key, the /Encrypt dictionary and the ID."""
    file_id = hashlib.md5(b"article test").digest()
    owner = rc4(hashlib.md5(b"owner" + PAD[:27]).digest()[:5], (user_password + PAD)[:32])
    permissions = -4
    key = hashlib.md5((user_password + PAD)[:32] + owner + permissions.to_bytes(4, "little", signed=True)
                      + file_id).digest()[:5]
    user = rc4(key, PAD)
    dictionary = b"<< /Filter /Standard /V 1 /R 2 /O <%s> /U <%s> /P %d >>" % (
        owner.hex().encode(), user.hex().encode(), permissions)
    return key, dictionary, file_id


def scanned_pdf():
    pixels = zlib.compress(bytes([255] * 30 * 20))
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << /XObject << /Im1 4 0 R >> >> "
        b"/Contents 5 0 R >>",
        stream(pixels, b"/Type /XObject /Subtype /Image /Width 30 /Height 20 /ColorSpace /DeviceGray "
                       b"/BitsPerComponent 8 /Filter /FlateDecode "),
        stream(b"q 300 0 0 200 0 0 cm /Im1 Do Q"),
    ]
    out, xref = pdf(objects)
    return finish(out, xref, len(objects))


# Two pages: a title, a paragraph of three lines (its first indented), a short paragraph, a line of
# English whose word is broken by a hyphen, a page number, and a paragraph running on to page 2.
ARTICLE = [
    [
        (150, 560, "春天的故事"),
        (60, 520, "　　小城的春天来得很早，三月初河边的柳树"),
        (60, 500, "就已经发芽了，孩子们在岸边放风筝，老人们"),
        (60, 480, "坐在石凳上晒太阳。"),
        (60, 450, "　　这是第二段，只有一行。"),
        (60, 420, "The spring docu-"),
        (60, 400, "ment is short."),
        (60, 370, "　　第三段从这一页开始，一直写到下一页的"),
        (200, 40, "1"),
    ],
    [
        (60, 560, "开头才结束，中间没有空行也没有句号断开"),
        (60, 540, "它。"),
        (200, 40, "2"),
    ],
]

if __name__ == "__main__":
    with open("article.pdf", "wb") as f:
        f.write(text_pdf(ARTICLE))
    with open("scanned.pdf", "wb") as f:
        f.write(scanned_pdf())
    with open("locked.pdf", "wb") as f:
        f.write(text_pdf([[(60, 500, "锁住的文章。")]], encrypt=b"secret"))
