#!/usr/bin/python3
"""Writes small seed inputs for the fuzzers: make_seeds.py <folder>.

<folder>/epub_zip gets a few archives (stored, deflated, with a data descriptor, with a
comment); <folder>/epub_xml gets container, package, navigation and XHTML documents;
<folder>/desktop_channel gets release channel documents valid at the fuzzer's fixed moment;
<folder>/pdf_pages gets small documents behind the byte 0 that marks them as documents;
<folder>/plan gets page texts behind their option byte (see plan_fuzzer.cpp) and a golden plan.
"""
import io
import json
import os
import sys
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support", "pdf"))
from pdf_objects import pdf_file  # noqa: E402

CONTAINER = b"""<?xml version="1.0" encoding="UTF-8"?>
<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">
  <rootfiles><rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/></rootfiles>
</container>"""

PACKAGE = b"""<?xml version="1.0" encoding="utf-8"?>
<package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="uid">
  <metadata xmlns:dc="http://purl.org/dc/elements/1.1/">
    <dc:identifier id="uid">urn:uuid:1</dc:identifier><dc:title>Seed</dc:title><dc:language>en</dc:language>
  </metadata>
  <manifest><item id="c1" href="Text/c1.xhtml" media-type="application/xhtml+xml"/>
    <item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/></manifest>
  <spine><itemref idref="c1"/><itemref idref="nav" linear="no"/></spine>
</package>"""

NAV = b"""<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE html>
<html xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops">
<body><nav epub:type="toc"><ol><li><a href="Text/c1.xhtml#p1">One</a><ol><li><a href="Text/c1.xhtml">Two</a></li></ol></li></ol></nav></body></html>"""

NCX = b"""<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE ncx PUBLIC "-//NISO//DTD ncx 2005-1//EN" "http://www.daisy.org/z3986/2005/ncx-2005-1.dtd">
<ncx xmlns="http://www.daisy.org/z3986/2005/ncx/" version="2005-1"><navMap>
<navPoint id="n1"><navLabel><text>One</text></navLabel><content src="Text/c1.xhtml"/></navPoint></navMap></ncx>"""

XHTML = """<?xml version="1.0" encoding="utf-8"?>
<html xmlns="http://www.w3.org/1999/xhtml"><head><title>C1</title></head>
<body epub:type="bodymatter"><h1 id="p1">Chapter I</h1><p>Caf\u00e9 <![CDATA[x]]> &amp; more.</p></body></html>""".encode("utf-8")


def archive(entries, comment=b"", compression=zipfile.ZIP_DEFLATED):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as z:
        z.comment = comment
        for name, data, method in entries:
            info = zipfile.ZipInfo(name)
            info.compress_type = method if method is not None else compression
            z.writestr(info, data)
    return buffer.getvalue()


def main(folder):
    zips = os.path.join(folder, "epub_zip")
    xmls = os.path.join(folder, "epub_xml")
    os.makedirs(zips, exist_ok=True)
    os.makedirs(xmls, exist_ok=True)
    book = [("mimetype", b"application/epub+zip", zipfile.ZIP_STORED),
            ("META-INF/", b"", zipfile.ZIP_STORED),
            ("META-INF/container.xml", CONTAINER, None),
            ("OEBPS/content.opf", PACKAGE, None),
            ("OEBPS/nav.xhtml", NAV, None),
            ("OEBPS/toc.ncx", NCX, None),
            ("OEBPS/Text/c1.xhtml", XHTML, None)]
    seeds = {
        "book.zip": archive(book),
        "stored.zip": archive(book, compression=zipfile.ZIP_STORED),
        "comment.zip": archive(book[:2], comment=b"a comment"),
        "one.zip": archive([("a", b"hello hello hello", None)]),
    }
    for name, data in seeds.items():
        with open(os.path.join(zips, name), "wb") as f:
            f.write(data)
    documents = {"container.xml": CONTAINER, "package.opf": PACKAGE, "nav.xhtml": NAV, "toc.ncx": NCX,
                 "chapter.xhtml": XHTML,
                 "utf16.xhtml": XHTML.decode("utf-8").replace("utf-8", "UTF-16").encode("utf-16")}
    for name, data in documents.items():
        with open(os.path.join(xmls, name), "wb") as f:
            f.write(data)

    pdfs = os.path.join(folder, "pdf_pages")
    os.makedirs(pdfs, exist_ok=True)
    for name, data in pdf_documents().items():
        with open(os.path.join(pdfs, name), "wb") as f:
            f.write(b"\x00" + data)

    channels = os.path.join(folder, "desktop_channel")
    os.makedirs(channels, exist_ok=True)
    for name, data in channel_documents().items():
        with open(os.path.join(channels, name), "wb") as f:
            f.write(data)

    plans = os.path.join(folder, "plan")
    os.makedirs(plans, exist_ok=True)
    for name, data in plan_inputs().items():
        with open(os.path.join(plans, name), "wb") as f:
            f.write(data)


def channel_documents():
    release = {"version": "1.4.0", "build": 42, "title": "Lumavoce 1.4", "notes": "Faster.\n\tBetter.",
               "downloadURL": "https://channel.example.org/download/1.4.0"}
    news = {"id": "spring-2026", "platforms": ["macos", "linux"], "title": "New voices", "body": "Two new voices.",
            "url": "https://channel.example.org/news", "startsAt": "2026-05-31T12:00:00Z",
            "endsAt": "2026-06-11T12:00:00.125Z", "minBuild": 0, "maxBuild": 100}
    full = {"schemaVersion": 1, "product": "Lumavoce", "revision": 7, "publishedAt": "2026-06-01T11:00:00Z",
            "expiresAt": "2026-07-01T12:00:00Z", "releases": {"macos": release, "windows": release, "linux": release},
            "announcements": [news, dict(news, id="b", url=None, maxBuild=None)], "advertising": {"enabled": True}}
    bare = dict(full, releases={}, announcements=[])
    return {"full.json": json.dumps(full).encode(), "bare.json": json.dumps(bare).encode(),
            "pretty.json": json.dumps(full, indent=2, ensure_ascii=False).encode("utf-8")}


def plan_inputs():
    """Pages apart at form feeds behind the option byte: 1 blocks and a footnote, 2 raised digits,
    4 German rules. The golden plan reaches the plan reader."""
    pages = {
        "broken_word.txt": (0, "The keeper walked along the har-\f12\nbour wall and counted the boats."),
        "furniture.txt": (1, "CHAPTER ONE\nIt was a quiet evening by the sea.\n1 A note at the foot.\f"
                             "CHAPTER ONE\n2\nThe second page goes on with a rest of the sentence."),
        "raised.txt": (3, "Water boils at 100 degrees.3 See the table12 on page iv.\fFigure 2: A curve.\nNext."),
        "german.txt": (4, "Der Leuchtturm steht am Hafen. \u201eKommt heim\u201c, rief sie.\fDas war alles."),
        "mixed.txt": (7, "IV. The Return\n\u8fd9\u662f\u4e00\u4e2a\u53e5\u5b50\u3002\n\u2014 Who goes there?\n"
                         "x = 2 + 3\f" + "one long passage without any stop " * 20),
    }
    inputs = {name: bytes([options]) + text.encode("utf-8") for name, (options, text) in pages.items()}
    golden = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "planning", "builder", "golden",
                          "orchard-epub2.reading.json")
    with open(golden, "rb") as f:
        inputs["golden.json"] = f.read()
    return inputs


def pdf(contents, rotate=0, extra_objects=()):
    """A one-page PDF whose page draws `contents`, with a correct cross-reference table."""
    objects = [b"<< /Type /Catalog /Pages 2 0 R /Lang (en-GB) >>",
               b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate %d /Contents 4 0 R "
               b"/Resources << /Font << /F1 5 0 R >> /XObject << /Fm1 6 0 R >> >> >>" % rotate,
               b"<< /Length %d >>\nstream\n" % len(contents) + contents + b"\nendstream",
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
               b"<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length 11 >>\nstream\n0 0 m 1 1 l\nendstream"]
    objects += list(extra_objects)
    return pdf_file(objects, 1, b" /Info << /Title (Seed) /Author (Tarnel) >>")


def pdf_documents():
    text = b"BT /F1 12 Tf 72 720 Td (A page of text) Tj ET"
    return {"text.pdf": pdf(text), "turned.pdf": pdf(text, rotate=90),
            "forms.pdf": pdf(text + b" /Fm1 Do /Fm1 Do q 1 0 0 1 5 5 cm /Fm1 Do Q"),
            "inline.pdf": pdf(b"q 10 0 0 10 72 400 cm BI /W 4 /H 4 /BPC 8 /CS /G ID abcdefghijklmnop EI Q")}


if __name__ == "__main__":
    main(sys.argv[1])
