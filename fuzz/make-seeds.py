#!/usr/bin/python3
"""Writes fuzz seeds from every picture writer on the machine.

usage: fuzz/make-seeds.py OUTDIR [SECTION...]

OUTDIR/<target>/ receives files for each fuzz target: PNG, BMP, GIF, ICO/CUR,
TGA, TIFF and JPEG files in every colour type, bit depth, interlace,
compression and palette variant the outside writers offer (the image
converter, the netpbm converters, the TIFF and GIF tools, the PNG
optimisers, the Python imaging module, GdkPixbuf and the program's own TGA
writer), TGA files built here with TGA 2.0 extension areas of every
attributes type, and zlib and raw
deflate streams of every strategy, window size and flush mode for the
inflate target. A writer that is missing or refuses a variant is skipped.
Run it with the system's python3 (the Python modules come from Debian).
The seeds are for a campaign; what is worth keeping is merged into
fuzz/corpus/ with -merge=1.
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile
import zlib

OUT = sys.argv[1] if len(sys.argv) > 1 else "seeds"
TMP = tempfile.mkdtemp(prefix="seeds-")
TARGETS = ["png", "inflate", "gif", "ico", "bmp", "tga", "header", "imageio", "source_cache"]
for t in TARGETS:
    os.makedirs(os.path.join(OUT, t), exist_ok=True)
count = {t: 0 for t in TARGETS}

# Where each written format goes (imageio, header and the source cache take
# every format).
ROUTES = {
    "png": ["png", "imageio", "header", "source_cache"],
    "bmp": ["bmp", "imageio", "header", "source_cache"],
    "gif": ["gif", "imageio", "header", "source_cache"],
    "ico": ["ico", "imageio", "header", "source_cache"],
    "cur": ["ico", "header", "source_cache"],
    "tga": ["tga", "header", "source_cache"],
    "tif": ["imageio", "header", "bmp", "source_cache"],
    "jpg": ["imageio", "header", "bmp", "source_cache"],
}


def put(target, name, data):
    path = os.path.join(OUT, target, name)
    with open(path, "wb") as f:
        f.write(data)
    count[target] += 1


def keep(fmt, name, path):
    """Files a written picture under every target that reads its format."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError:
        return
    if not data or len(data) > 400_000:
        return
    for t in ROUTES[fmt]:
        if t == "ico":
            # The ico target's first byte picks the wanted size and depth.
            for sel in (0, 0x0A, 0x1B):
                put(t, f"{name}-{sel:02x}", bytes([sel]) + data)
        else:
            put(t, f"{name}.{fmt}", data)


def run(cmd, stdin=None, stdout=None):
    try:
        r = subprocess.run(cmd, input=stdin, stdout=subprocess.PIPE if stdout is None else stdout,
                           stderr=subprocess.DEVNULL, timeout=60)
        return r.returncode == 0, r.stdout
    except (OSError, subprocess.TimeoutExpired):
        return False, b""


def tmp(name):
    return os.path.join(TMP, name)


# --- source pictures -------------------------------------------------------
CONVERT = "/usr/bin/convert" if os.path.exists("/usr/bin/convert") else shutil.which("magick")
SOURCES = {}  # name -> (path of a PAM/PNG source, has alpha)


def make_sources():
    rnd = random.Random(7)
    # Odd sizes so that rows never end on a byte or a group boundary.
    specs = [("grad", 37, 23, False), ("alpha", 29, 17, True), ("tiny", 1, 1, False), ("tall", 3, 61, True),
             ("big", 640, 400, False)]
    for name, w, h, alpha in specs:
        depth = 4 if alpha else 3
        px = bytearray()
        for y in range(h):
            for x in range(w):
                r = (x * 255) // max(1, w - 1)
                g = (y * 255) // max(1, h - 1)
                b = rnd.randrange(256) if name != "big" else ((x // 16 + y // 16) % 2) * 200
                px += bytes([r, g, b])
                if alpha:
                    px.append((x * 37 + y * 11) % 256 if (x + y) % 5 else 0)
        tupl = "RGB_ALPHA" if alpha else "RGB"
        head = f"P7\nWIDTH {w}\nHEIGHT {h}\nDEPTH {depth}\nMAXVAL 255\nTUPLTYPE {tupl}\nENDHDR\n".encode()
        path = tmp(name + ".pam")
        with open(path, "wb") as f:
            f.write(head + px)
        # A plain PPM (alpha dropped) for the netpbm converters that want one.
        ppm = tmp(name + ".ppm")
        rgb = px if not alpha else bytes(b for i, b in enumerate(px) if i % 4 != 3)
        with open(ppm, "wb") as f:
            f.write(f"P6\n{w} {h}\n255\n".encode() + rgb)
        SOURCES[name] = (path, ppm, alpha)
    # A few-colour picture, so palette writers keep every colour.
    path = tmp("few.ppm")
    w, h = 21, 13
    colours = [(0, 0, 0), (255, 255, 255), (200, 30, 30), (30, 200, 30), (30, 30, 200), (240, 240, 0)]
    with open(path, "wb") as f:
        f.write(f"P6\n{w} {h}\n255\n".encode())
        for y in range(h):
            for x in range(w):
                f.write(bytes(colours[(x // 3 + y) % len(colours)]))
    SOURCES["few"] = (path, path, False)
    path = tmp("mono.pbm")
    with open(path, "wb") as f:
        f.write(b"P1\n19 7\n" + b"".join((("1 0 " * 10)[: 19 * 2] + "\n").encode() for _ in range(7)))
    SOURCES["mono"] = (path, path, False)


# --- the image converter ----------------------------------------------------
def magick():
    if CONVERT is None:
        return
    srcs = ["grad", "alpha", "few", "tiny", "mono", "big"]
    png_opts = []
    for ct in ("0", "2", "3", "4", "6"):
        for bd in ("1", "2", "4", "8", "16"):
            png_opts.append((f"ct{ct}-d{bd}", ["-define", f"png:color-type={ct}", "-define", f"png:bit-depth={bd}"]))
    png_opts += [("png8", ["PNG8:"]), ("png24", ["PNG24:"]), ("png32", ["PNG32:"]), ("png48", ["PNG48:"]),
                 ("png64", ["PNG64:"]), ("png00", ["PNG00:"])]
    for src in srcs:
        path = SOURCES[src][0]
        for tag, opts in png_opts:
            for il in ("none", "PNG"):
                for q in ("00", "95", "19", "54") if src in ("grad", "alpha") else ("95",):
                    if src == "big" and (il != "none" or tag.startswith("ct")):
                        continue
                    prefix = [o for o in opts if o.endswith(":")]
                    defs = [o for o in opts if not o.endswith(":")]
                    out = tmp("m.png")
                    ok, _ = run([CONVERT, path, *defs, "-interlace", il, "-quality", q,
                                 (prefix[0] if prefix else "PNG:") + out])
                    if ok:
                        keep("png", f"magick-{src}-{tag}-{il}-q{q}", out)
        # Chunks around the data: text, gamma, time, background.
        out = tmp("m.png")
        if run([CONVERT, path, "-set", "comment", "seed", "-gamma", "1.1", "-background", "red",
                "-define", "png:include-chunk=all", "PNG:" + out])[0]:
            keep("png", f"magick-{src}-chunks", out)
        for fmt, variants in {
            "bmp": [("bmp", []), ("bmp2", ["BMP2:"]), ("bmp3", ["BMP3:"]), ("rle", ["-compress", "RLE"]),
                    ("pal", ["-type", "Palette"]), ("pal-rle", ["-type", "Palette", "-compress", "RLE", "BMP3:"]),
                    ("gray", ["-type", "Grayscale"]), ("bilevel", ["-type", "Bilevel"]),
                    ("d16", ["-define", "bmp:subtype=RGB565"]), ("argb4", ["-define", "bmp:subtype=ARGB4444"]),
                    ("rgba", ["-type", "TrueColorAlpha"]), ("d4", ["-colors", "16", "-type", "Palette"]),
                    ("topdown", ["-define", "bmp:top-down=true"])],
            "gif": [("gif", []), ("gif87", ["GIF87:"]), ("il", ["-interlace", "GIF"]), ("c2", ["-colors", "2"]),
                    ("c16", ["-colors", "16"]), ("trans", ["-transparent", "white"])],
            "tga": [("tga", []), ("rle", ["-compress", "RLE"]), ("pal", ["-type", "Palette"]),
                    ("pal-rle", ["-type", "Palette", "-compress", "RLE"]), ("gray", ["-type", "Grayscale"]),
                    ("gray-rle", ["-type", "Grayscale", "-compress", "RLE"]), ("rgba", ["-type", "TrueColorAlpha"]),
                    ("flip", ["-flip"])],
            "ico": [("ico", ["-resize", "32x32!"]), ("ico16", ["-resize", "16x16!", "-colors", "16"]),
                    ("ico256", ["-resize", "256x256!"]), ("ico48", ["-resize", "48x48!", "-type", "Palette"])],
            "cur": [("cur", ["-resize", "32x32!"])],
            "tif": [("none", ["-compress", "None"]), ("lzw", ["-compress", "LZW"]), ("zip", ["-compress", "Zip"]),
                    ("jpeg", ["-compress", "JPEG"]), ("pack", ["-compress", "RLE"]),
                    ("g4", ["-type", "Bilevel", "-compress", "Group4"]), ("pal", ["-type", "Palette"]),
                    ("gray16", ["-type", "Grayscale", "-depth", "16"]),
                    ("planar", ["-interlace", "Plane"]), ("float", ["-define", "quantum:format=floating-point"]),
                    ("zstd", ["-compress", "Zstd"]), ("lzma", ["-compress", "LZMA"]),
                    ("webp", ["-compress", "WebP"]), ("jbig", ["-type", "Bilevel", "-compress", "JBIG1"]),
                    ("jpeg-tiled", ["-compress", "JPEG", "-define", "tiff:tile-geometry=16x16"]),
                    ("jpeg-gray", ["-type", "Grayscale", "-compress", "JPEG"])],
            "jpg": [("jpg", []), ("prog", ["-interlace", "JPEG"]), ("gray", ["-type", "Grayscale"]),
                    ("cmyk", ["-colorspace", "CMYK"]), ("s444", ["-sampling-factor", "1x1"]),
                    ("s420", ["-sampling-factor", "2x2"]), ("q5", ["-quality", "5"]), ("exif", ["-set", "comment", "x"])],
        }.items():
            if src == "big" and fmt not in ("bmp", "tga"):
                continue
            for tag, opts in variants:
                prefix = [o for o in opts if o.endswith(":")]
                defs = [o for o in opts if not o.endswith(":")]
                out = tmp("m." + fmt)
                ext = {"tif": "TIFF", "jpg": "JPEG"}.get(fmt, fmt.upper())
                if run([CONVERT, path, *defs, (prefix[0] if prefix else ext + ":") + out])[0]:
                    keep(fmt, f"magick-{src}-{tag}", out)
    # Several pictures in one file: animations, icon families, TIFF pages.
    g, a = SOURCES["grad"][0], SOURCES["alpha"][0]
    for fmt, opts in (("gif", ["-delay", "5", "-loop", "0"]), ("ico", []), ("tif", [])):
        out = tmp("multi." + fmt)
        ext = {"tif": "TIFF"}.get(fmt, fmt.upper())
        if run([CONVERT, *opts, g, "(", a, "-resize", "16x16!", ")", "(", g, "-resize", "48x48!", ")",
                ext + ":" + out])[0]:
            keep(fmt, f"magick-multi", out)
    out = tmp("m.ico")
    if run([CONVERT, g, "-define", "icon:auto-resize=256,64,48,32,16", "ICO:" + out])[0]:
        keep("ico", "magick-autoresize", out)


# --- netpbm ----------------------------------------------------------------
def netpbm():
    for src in ("grad", "alpha", "few", "mono", "tiny"):
        pam, ppm, alpha = SOURCES[src]
        inp = ppm
        for tag, cmd in [
            ("png", ["pnmtopng"]), ("png-il", ["pnmtopng", "-interlace"]), ("png-c0", ["pnmtopng", "-compression=0"]),
            ("png-c9", ["pnmtopng", "-compression=9"]), ("png-pal", ["pnmtopng", "-force"]),
            ("png-trans", ["pnmtopng", "-transparent=white"]), ("png-gamma", ["pnmtopng", "-gamma=0.45"]),
            ("png-strat-h", ["pnmtopng", "-comp_strategy=huffman_only"]),
            ("png-filt", ["pnmtopng", "-paeth"]), ("png-text", ["pnmtopng", "-time=2020-01-01 00:00:00"]),
            ("png-size", ["pnmtopng", "-size=1 1 1"]), ("png-bg", ["pnmtopng", "-background=red"]),
            ("png-chroma", ["pnmtopng", "-chroma=0.31 0.32 0.64 0.33 0.3 0.6 0.15 0.06"]),
        ]:
            ok, data = run(cmd + [inp])
            if ok:
                p = tmp("n.png")
                open(p, "wb").write(data)
                keep("png", f"netpbm-{src}-{tag}", p)
        if alpha:
            for tag, cmd in [("pamtopng", ["pamtopng"]), ("pamtopng-il", ["pamtopng", "-interlace"])]:
                ok, data = run(cmd + [pam])
                if ok:
                    p = tmp("n.png")
                    open(p, "wb").write(data)
                    keep("png", f"netpbm-{src}-{tag}", p)
        for fmt, variants in {
            "bmp": [("bpp1", ["ppmtobmp", "-bpp=1"]), ("bpp4", ["ppmtobmp", "-bpp=4"]), ("bpp8", ["ppmtobmp", "-bpp=8"]),
                    ("bpp24", ["ppmtobmp", "-bpp=24"]), ("os2", ["ppmtobmp", "-os2"]),
                    ("os2-8", ["ppmtobmp", "-os2", "-bpp=8"])],
            "gif": [("gif", ["pamtogif"]), ("il", ["pamtogif", "-interlace"]), ("sort", ["pamtogif", "-sort"]),
                    ("trans", ["pamtogif", "-transparent=white"]), ("nolzw", ["pamtogif", "-nolzw"]),
                    ("aspect", ["pamtogif", "-aspect=0.5"]), ("comment", ["pamtogif", "-comment=seed"])],
            "tga": [("tga", ["pamtotga"]), ("rle", ["pamtotga", "-rle"]), ("cmap", ["pamtotga", "-cmap"]),
                    ("cmap16", ["pamtotga", "-cmap16"]), ("mono", ["pamtotga", "-mono"]),
                    ("mono-rle", ["pamtotga", "-mono", "-rle"]), ("cmap-rle", ["pamtotga", "-cmap", "-rle"]),
                    ("rgb", ["pamtotga", "-rgb"]), ("name", ["pamtotga", "-name=seed"])],
            "tif": [("tif", ["pamtotiff"]), ("lzw", ["pamtotiff", "-lzw"]), ("flate", ["pamtotiff", "-flate"]),
                    ("pack", ["pamtotiff", "-packbits"]), ("msb", ["pamtotiff", "-msb2lsb"]),
                    ("pred", ["pamtotiff", "-lzw", "-predictor=2"])],
            "jpg": [("jpg", ["pnmtojpeg"]), ("prog", ["pnmtojpeg", "-progressive"]),
                    ("gray", ["pnmtojpeg", "-greyscale"]), ("opt", ["pnmtojpeg", "-optimize", "-quality=30"]),
                    ("restart", ["pnmtojpeg", "-restart=1B"]), ("dct", ["pnmtojpeg", "-dct=float", "-smooth=30"])],
            "ico": [("ico", ["pamtowinicon"]), ("trunc", ["pamtowinicon", "-pngthreshold=1"])],
        }.items():
            for tag, cmd in variants:
                src_in = pam if (fmt in ("tga", "gif", "ico") and src not in ("mono", "few")) else inp
                if fmt == "ico":
                    # Icons want sides of at most 256.
                    ok, data = run(cmd + [src_in])
                else:
                    ok, data = run(cmd + [src_in])
                if ok and data:
                    p = tmp("n." + fmt)
                    open(p, "wb").write(data)
                    keep(fmt, f"netpbm-{src}-{tag}", p)


# --- TIFF, GIF and PNG tools --------------------------------------------------
def tools():
    base = tmp("t.tif")
    ok, data = run(["pamtotiff", SOURCES["grad"][1]])
    if ok:
        open(base, "wb").write(data)
        for comp in ("none", "lzw", "zip", "packbits", "jpeg", "lzw:2", "zip:2", "lzma", "zstd", "webp",
                     "jpeg:r", "jpeg:50", "webp:lossless", "lerc", "lerc:s1", "lerc:s2"):
            out = tmp("c.tif")
            if run(["tiffcp", "-c", comp, base, out])[0]:
                keep("tif", f"tiffcp-{comp.replace(':', '-')}", out)
            out = tmp("c.tif")
            if run(["tiffcp", "-t", "-w", "16", "-l", "16", "-c", comp, base, out])[0]:
                keep("tif", f"tiffcp-tiled-{comp.replace(':', '-')}", out)
        # Bilevel codings, from a bilevel picture.
        mono = tmp("mono.tif")
        if CONVERT and run([CONVERT, SOURCES["grad"][0], "-type", "Bilevel", "TIFF:" + mono])[0]:
            for comp in ("jbig", "g3", "g3:2d", "g4"):
                out = tmp("c.tif")
                if run(["tiffcp", "-c", comp, mono, out])[0]:
                    keep("tif", f"tiffcp-mono-{comp.replace(':', '-')}", out)
        for opt in (["-t", "-w", "16", "-l", "16"], ["-s", "-r", "3"], ["-p", "separate"], ["-B"], ["-L"]):
            out = tmp("c.tif")
            if run(["tiffcp", *opt, base, out])[0]:
                keep("tif", "tiffcp" + "".join(opt).replace("-", "_"), out)
    # libvips, in strips and tiles.
    for opts in ("compression=jpeg", "compression=deflate", "compression=packbits", "compression=lzw",
                 "compression=webp", "compression=webp,lossless", "compression=zstd", "compression=jpeg,Q=30",
                 "tile,compression=jpeg", "tile,compression=webp", "tile,compression=zstd",
                 "compression=ccittfax4,bitdepth=1", "pyramid,tile,compression=jpeg"):
        out = tmp("v.tif")
        if run(["vips", "copy", SOURCES["grad"][1], f"{out}[{opts}]"])[0]:
            keep("tif", "vips-" + opts.replace(",", "-").replace("=", ""), out)
    for comp in ("none", "lzw", "zip", "packbits", "jpeg"):
        out = tmp("p.tif")
        if run(["ppm2tiff", "-c", comp, SOURCES["few"][1], out])[0]:
            keep("tif", f"ppm2tiff-{comp}", out)
    # GIF tools: text pictures and the interlace switch.
    gif = tmp("g.gif")
    ok, data = run(["gifecho", "-t", "seed"])
    if ok and data:
        open(gif, "wb").write(data)
        keep("gif", "gifecho", gif)
    ok, data = run(["pamtogif", SOURCES["grad"][1]])
    if ok:
        open(gif, "wb").write(data)
        for tag, opt in (("il", ["-i"]), ("deil", ["-d"]), ("delay", ["-n", "1", "-a", "5"]),
                         ("bg", ["-b", "3"]), ("trans", ["-n", "1", "-t", "2"]), ("aspect", ["-p", "0,0"])):
            ok2, out = run(["giftool", *opt], stdin=data)
            if ok2 and out:
                p = tmp("g2.gif")
                open(p, "wb").write(out)
                keep("gif", f"giftool-{tag}", p)
        ok2, out = run(["gifbuild", "-d"], stdin=data)
        if ok2 and out:
            ok3, back = run(["gifbuild"], stdin=out)
            if ok3 and back:
                p = tmp("g3.gif")
                open(p, "wb").write(back)
                keep("gif", "gifbuild", p)
    # PNG optimisers: every way they rewrite a PNG.
    for src in ("grad", "alpha", "few"):
        ok, data = run(["pnmtopng", SOURCES[src][1]])
        if not ok:
            continue
        src_png = tmp("o.png")
        open(src_png, "wb").write(data)
        for tag, cmd in (("o0", ["optipng", "-o0"]), ("o7", ["optipng", "-o7"]), ("i1", ["optipng", "-i1"]),
                         ("nb", ["optipng", "-nb", "-nc"]), ("zc1", ["optipng", "-zc1", "-zs3"])):
            out = tmp("opt.png")
            if run(cmd + ["-quiet", "-out", out, src_png])[0]:
                keep("png", f"optipng-{src}-{tag}", out)
        for tag, cmd in (("brute", ["pngcrush", "-brute"]), ("reduce", ["pngcrush", "-reduce"]),
                         ("m1", ["pngcrush", "-m", "1"]), ("m4", ["pngcrush", "-m", "4"]),
                         ("rem", ["pngcrush", "-rem", "alla"]), ("z0", ["pngcrush", "-l", "0"]),
                         ("huff", ["pngcrush", "-z", "2"])):
            out = tmp("crush.png")
            if run(cmd + ["-q", src_png, out])[0]:
                keep("png", f"pngcrush-{src}-{tag}", out)


# --- TIFF layouts the platform decoder judges by their samples and tiles ------
def tiff_layouts():
    """TIFFs of grey with 16-bit alpha of either kind, 8-bit grey with
    associated alpha, and RGB whose fourth sample is marked as unspecified
    data (the image converter's tiff:alpha), each also tiled and in separate
    planes by tiffcp; and tiles of 4096 x 4096 and 4112 x 4112 around a
    picture of 37 x 23 (grey, RGB, RGBA, 16-bit grey with alpha), on either
    side of the bound on a tile's bytes."""
    if CONVERT is None:
        return
    a, g = SOURCES["alpha"][0], SOURCES["grad"][0]
    for tag, args in (("grey16-alpha", [a, "-colorspace", "Gray", "-depth", "16"]),
                      ("grey16-assoc", [a, "-colorspace", "Gray", "-depth", "16", "-define", "tiff:alpha=associated"]),
                      ("grey8-assoc", [a, "-colorspace", "Gray", "-depth", "8", "-define", "tiff:alpha=associated"]),
                      ("rgb8-unspecified", [a, "-depth", "8", "-define", "tiff:alpha=unspecified"]),
                      ("rgb16-unspecified", [a, "-depth", "16", "-define", "tiff:alpha=unspecified"])):
        base = tmp("l.tif")
        if not run([CONVERT, *args, "-compress", "Zip", "TIFF:" + base])[0]:
            continue
        keep("tif", f"layout-{tag}", base)
        for name, opt in (("tiled", ["-t", "-w", "16", "-l", "16"]), ("planar", ["-p", "separate"]),
                          ("planar-tiled", ["-p", "separate", "-t", "-w", "16", "-l", "16"])):
            out = tmp("lc.tif")
            if run(["tiffcp", *opt, base, out])[0]:
                keep("tif", f"layout-{tag}-{name}", out)
    for tag, args in (("grey", [g, "-colorspace", "Gray"]), ("rgb", [g]), ("rgba", [a]),
                      ("grey16-alpha", [a, "-colorspace", "Gray", "-depth", "16"])):
        base = tmp("lt.tif")
        if not run([CONVERT, *args, "TIFF:" + base])[0]:
            continue
        for side in ("4096", "4112"):
            out = tmp("ltc.tif")
            if run(["tiffcp", "-t", "-w", side, "-l", side, "-c", "zip", base, out])[0]:
                keep("tif", f"layout-{tag}-tile{side}", out)


# --- Python imaging module and GdkPixbuf ------------------------------------
def pil():
    try:
        from PIL import Image
    except ImportError:
        return
    def load(name):
        # The module reads no PAM: the pixels go in raw.
        with open(SOURCES[name][0], "rb") as f:
            data = f.read()
        head, body = data.split(b"ENDHDR\n", 1)
        fields = dict(line.split(b" ", 1) for line in head.split(b"\n")[1:] if b" " in line)
        w, h = int(fields[b"WIDTH"]), int(fields[b"HEIGHT"])
        return Image.frombytes("RGBA" if SOURCES[name][2] else "RGB", (w, h), body)

    base = load("alpha")
    grad = Image.open(SOURCES["grad"][1]).convert("RGB")
    modes = {"1": grad.convert("1"), "L": grad.convert("L"), "P": grad.convert("P"), "RGB": grad, "RGBA": base,
             "LA": base.convert("LA"), "I16": grad.convert("I").point(lambda v: v * 200), "PA": base.convert("PA"),
             "RGBX": Image.merge("RGBX", base.split())}
    for mode, im in modes.items():
        for fmt, variants in {
            "png": [("", {}), ("opt", {"optimize": True}), ("c0", {"compress_level": 0}),
                    ("c9", {"compress_level": 9}), ("bits4", {"bits": 4}), ("trans", {"transparency": 0})],
            "bmp": [("", {})], "gif": [("", {}), ("il", {"interlace": True}), ("trans", {"transparency": 1})],
            "ico": [("", {"sizes": [(16, 16), (32, 32)]}), ("bmp", {"bitmap_format": "bmp"})],
            "tga": [("", {}), ("rle", {"compression": "tga_rle"})],
            "tif": [("", {}), ("lzw", {"compression": "tiff_lzw"}), ("deflate", {"compression": "tiff_deflate"}),
                    ("jpeg", {"compression": "tiff_jpeg"}), ("zstd", {"compression": "zstd"}),
                    ("lzma", {"compression": "lzma"}), ("webp", {"compression": "webp"}),
                    ("packbits", {"compression": "packbits"}), ("g4", {"compression": "group4"})],
            "jpg": [("", {}), ("prog", {"progressive": True}), ("q10", {"quality": 10, "subsampling": 2})],
        }.items():
            for tag, kw in variants:
                out = tmp(f"pil.{fmt}")
                try:
                    target = im
                    if fmt == "jpg" and mode not in ("L", "RGB"):
                        target = im.convert("RGB")
                    target.save(out, {"tif": "TIFF", "jpg": "JPEG"}.get(fmt, fmt.upper()), **kw)
                except Exception:
                    continue
                keep(fmt, f"pil-{mode}-{fmt}{'-' + tag if tag else ''}", out)


def pixbuf():
    try:
        import gi
        gi.require_version("GdkPixbuf", "2.0")
        from gi.repository import GdkPixbuf
    except Exception:
        return
    for src in ("grad", "alpha"):
        p = tmp("pb.png")
        run([CONVERT, SOURCES[src][0], "PNG32:" + p]) if CONVERT else None
        try:
            pb = GdkPixbuf.Pixbuf.new_from_file(p)
        except Exception:
            continue
        for fmt, variants in {"png": [("c0", ["compression"], ["0"]), ("c9", ["compression"], ["9"])],
                              "bmp": [("", [], [])], "ico": [("", [], []), ("d16", ["depth"], ["16"])],
                              "tif": [("", [], []), ("c1", ["compression"], ["1"])],
                              "jpg": [("", [], []), ("q20", ["quality"], ["20"])]}.items():
            for tag, keys, vals in variants:
                out = tmp("pb." + fmt)
                kind = {"tif": "tiff", "jpg": "jpeg"}.get(fmt, fmt)
                try:
                    if fmt == "ico":
                        pb.scale_simple(32, 32, GdkPixbuf.InterpType.BILINEAR).savev(out, kind, keys, vals)
                    else:
                        pb.savev(out, kind, keys, vals)
                except Exception:
                    continue
                keep(fmt, f"pixbuf-{src}-{fmt}{'-' + tag if tag else ''}", out)


# --- long strips ----------------------------------------------------------------
def strips():
    """Strips longer than any 16-bit side (65537 long), lying and standing,
    and 65535 long (the most a 16-bit side holds) for the writers that stop
    there (GIF, TGA; JPEG at 65500), from every writer that makes them. Their
    few colours keep the files small. The image converter's own limits refuse
    such sides; it is tried all the same."""
    def ppm(w, h, name):
        lying = w >= h
        px = bytearray()
        for y in range(h):
            for x in range(w):
                t, s = (x, y) if lying else (y, x)
                px += bytes([(t * 5) % 256 if t % 4096 < 2048 else 255, 40 * s, (t >> 8) % 256])
        path = tmp(name + ".ppm")
        with open(path, "wb") as f:
            f.write(f"P6\n{w} {h}\n255\n".encode() + px)
        return path

    def few(w, h, name):
        """The same strip in 16 colours (for palette writers)."""
        lying = w >= h
        px = bytearray()
        for y in range(h):
            for x in range(w):
                t = x if lying else y
                v = (t // 4099) % 16
                px += bytes([v * 16, 255 - v * 16, (v * 80) % 256])
        path = tmp(name + "-few.ppm")
        with open(path, "wb") as f:
            f.write(f"P6\n{w} {h}\n255\n".encode() + px)
        return path

    def save(fmt, name, data):
        if data:
            p = tmp("s." + fmt)
            with open(p, "wb") as f:
                f.write(data)
            keep(fmt, name, p)

    for w, h in ((65537, 2), (2, 65537), (65537, 1), (1, 65537)):
        size = f"{w}x{h}"
        src, pal = ppm(w, h, size), few(w, h, size)
        # netpbm
        for tag, cmd in (("png", ["pnmtopng"]), ("png-il", ["pnmtopng", "-interlace"]),
                         ("png-pal", ["pnmtopng", "-force"])):
            save("png", f"strip-netpbm-{size}-{tag}", run(cmd + [pal if tag == "png-pal" else src])[1])
        save("bmp", f"strip-netpbm-{size}-bmp24", run(["ppmtobmp", "-bpp=24", src])[1])
        save("bmp", f"strip-netpbm-{size}-bmp8", run(["ppmtobmp", "-bpp=8", pal])[1])
        save("bmp", f"strip-netpbm-{size}-bmp4", run(["ppmtobmp", "-bpp=4", pal])[1])
        save("tif", f"strip-netpbm-{size}-tif-lzw", run(["pamtotiff", "-lzw", src])[1])
        save("tif", f"strip-netpbm-{size}-tif-flate", run(["pamtotiff", "-flate", pal])[1])
        # libvips
        for fmt, opts in (("png", ""), ("png", "[interlace]"), ("tif", "[compression=deflate]"),
                          ("tif", "[tile,compression=lzw]")):
            out = tmp("v." + fmt)
            if run(["vips", "copy", src, out + opts])[0]:
                keep(fmt, f"strip-vips-{size}-{fmt}{opts.strip('[]').replace(',', '-').replace('=', '')}", out)
        # libtiff's tools
        base = tmp("s.tif")
        if run(["ppm2tiff", "-c", "zip", pal, base])[0]:
            keep("tif", f"strip-ppm2tiff-{size}", base)
            for comp in ("lzw", "packbits", "none"):
                out = tmp("c.tif")
                if run(["tiffcp", "-c", comp, base, out])[0]:
                    keep("tif", f"strip-tiffcp-{size}-{comp}", out)
        # the PNG optimisers
        png = tmp("s.png")
        ok, data = run(["pnmtopng", src])
        if ok:
            with open(png, "wb") as f:
                f.write(data)
            out = tmp("opt.png")
            if run(["optipng", "-o2", "-quiet", "-out", out, png])[0]:
                keep("png", f"strip-optipng-{size}", out)
            if run(["pngcrush", "-q", "-reduce", png, out])[0]:
                keep("png", f"strip-pngcrush-{size}", out)
        # the image converter (its limits may refuse the side)
        if CONVERT is not None:
            for fmt in ("png", "bmp", "tif"):
                out = tmp("m." + fmt)
                if run([CONVERT, src, {"tif": "TIFF"}.get(fmt, fmt.upper()) + ":" + out])[0]:
                    keep(fmt, f"strip-magick-{size}", out)
        # the Python imaging module
        try:
            from PIL import Image
            im = Image.open(src)
            for fmt, kw in (("png", {}), ("bmp", {}), ("tif", {"compression": "tiff_deflate"})):
                out = tmp("pil." + fmt)
                im.save(out, {"tif": "TIFF"}.get(fmt, fmt.upper()), **kw)
                keep(fmt, f"strip-pil-{size}-{fmt}", out)
            # An icon whose one entry is the strip as PNG.
            out = tmp("pil.png")
            im.save(out, "PNG")
            with open(out, "rb") as f:
                entry = f.read()
            icon = (bytes([0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 32, 0]) + len(entry).to_bytes(4, "little") +
                    (22).to_bytes(4, "little") + entry)
            put("ico", f"strip-pil-{size}-ico", bytes([0]) + icon)
        except Exception:
            pass
    # The longest 16-bit sides: GIF and TGA at 65535, JPEG at 65500.
    for w, h in ((65535, 2), (2, 65535)):
        size = f"{w}x{h}"
        src, pal = ppm(w, h, size), few(w, h, size)
        save("gif", f"strip-netpbm-{size}-gif", run(["pamtogif", pal])[1])
        save("gif", f"strip-netpbm-{size}-gif-il", run(["pamtogif", "-interlace", pal])[1])
        save("tga", f"strip-netpbm-{size}-tga-rle", run(["pamtotga", src])[1])
        save("tga", f"strip-netpbm-{size}-tga-raw", run(["pamtotga", "-norle", src])[1])
        save("tga", f"strip-netpbm-{size}-tga-cmap", run(["pamtotga", "-cmap", pal])[1])
        # GIF's own tools: the strip dumped to text and built again.
        ok, data = run(["pamtogif", pal])
        if ok:
            ok2, text = run(["gifbuild", "-d"], stdin=data)
            ok3, back = run(["gifbuild"], stdin=text) if ok2 else (False, b"")
            save("gif", f"strip-gifbuild-{size}", back if ok3 else b"")
        try:
            from PIL import Image
            im = Image.open(pal)
            for fmt, kw in (("gif", {}), ("tga", {"compression": "tga_rle"})):
                out = tmp("pil." + fmt)
                im.save(out, fmt.upper(), **kw)
                keep(fmt, f"strip-pil-{size}-{fmt}", out)
        except Exception:
            pass
    for w, h in ((65500, 2), (2, 65500)):
        size = f"{w}x{h}"
        src = ppm(w, h, size)
        save("jpg", f"strip-netpbm-{size}-jpg", run(["pnmtojpeg", src])[1])
        save("jpg", f"strip-netpbm-{size}-jpg-prog", run(["pnmtojpeg", "-progressive", src])[1])
        out = tmp("v.jpg")
        if run(["vips", "copy", src, out])[0]:
            keep("jpg", f"strip-vips-{size}-jpg", out)


# --- the program's own writers ------------------------------------------------
def own():
    """TGA files from the program's own writer (straight alpha, with a TGA 2.0
    extension area), through the picture-dump tool of a build tree
    ($PICTURE_DUMP, else build/tests/picture-dump)."""
    tool = os.environ.get("PICTURE_DUMP", "build/tests/picture-dump")
    if not os.path.exists(tool) or CONVERT is None:
        return
    for src in ("grad", "alpha", "tall", "tiny", "few"):
        png = tmp("own.png")
        if not run([CONVERT, SOURCES[src][0], "PNG32:" + png if SOURCES[src][2] else png])[0]:
            continue
        out = tmp("own.tga")
        if run([tool, png, out])[0]:
            keep("tga", f"own-{src}", out)


# --- TGA 2.0 extension areas ---------------------------------------------------
def tga_extension():
    """TGA files with a TGA 2.0 extension area of every attributes type over
    each pixel form that carries alpha: 32-bit pixels, 16-bit pixels and
    32-bit colour map entries, raw and run-length; plus footers whose
    extension offset points at the edges of the file."""
    w, h = 7, 3

    def header(kind, depth, descriptor, cmap=None):
        mapped = cmap is not None
        hd = bytearray(18)
        hd[1] = 1 if mapped else 0
        hd[2] = kind
        if mapped:
            hd[5:7] = len(cmap).to_bytes(2, "little")
            hd[7] = 32
        hd[12:14] = w.to_bytes(2, "little")
        hd[14:16] = h.to_bytes(2, "little")
        hd[16] = depth
        hd[17] = descriptor
        return bytes(hd) + (b"".join(cmap) if mapped else b"")

    def extension(attributes, extra=b""):
        e = bytearray(495)
        e[0:2] = (495).to_bytes(2, "little")
        e[2:2 + len(extra)] = extra
        e[367:379] = b"".join(v.to_bytes(2, "little") for v in (12, 15, 2026, 6, 30, 0))
        e[467:469] = (3).to_bytes(2, "little")
        e[469] = 1
        e[470:474] = b"\xff\xff\xff\xff"
        e[494] = attributes
        return bytes(e)

    def footer(ext_offset, dev_offset=0):
        return ext_offset.to_bytes(4, "little") + dev_offset.to_bytes(4, "little") + b"TRUEVISION-XFILE.\0"

    def rle(pixels, size):
        out = bytearray()
        for y in range(h):
            row = pixels[y * w * size:(y + 1) * w * size]
            out.append(0x80 + 2)
            out += row[:size]
            out.append(w - 4)
            out += row[3 * size:]
        return bytes(out)

    px32 = b"".join(bytes([80, 90, 200, (x * 40 + y * 70) % 256]) for y in range(h) for x in range(w))
    px16 = b"".join(((x << 10) | (y << 5) | (0x8000 if (x + y) % 2 else 0)).to_bytes(2, "little")
                    for y in range(h) for x in range(w))
    cmap = [bytes([10 * i, 20 * i, 30 * i, 60 * i]) for i in range(4)]
    px8 = bytes((x + y) % 4 for y in range(h) for x in range(w))
    forms = [("bgra32", 2, 32, 8, None, px32, 4), ("rgb16", 2, 16, 1, None, px16, 2),
             ("cmap32", 1, 8, 0, cmap, px8, 1)]
    for name, kind, depth, desc, cm, px, size in forms:
        for packed in (False, True):
            body = header(kind + (8 if packed else 0), depth, desc, cm) + (rle(px, size) if packed else px)
            tag = f"ext-{name}{'-rle' if packed else ''}"
            for attributes in range(6):
                put("tga", f"{tag}-a{attributes}.tga", body + extension(attributes) + footer(len(body)))
            # Developer area before the extension area, and the footer alone.
            dev = b"DEVX" * 4
            put("tga", f"{tag}-dev.tga",
                body + dev + extension(3) + footer(len(body) + len(dev), len(body)))
            put("tga", f"{tag}-footer.tga", body + footer(0))
    body = header(2, 32, 8) + px32
    ext = extension(3)
    # Offsets at and past the edges: the area's last byte on the footer, the
    # area cut short, pointing into the header, and far beyond the file.
    for tag, offset in (("edge", len(body) + 1), ("short", len(body) + 26), ("header", 3), ("far", 0xFFFFFFF0)):
        put("tga", f"ext-offset-{tag}.tga", body + ext + footer(offset))
    put("tga", "ext-size-wrong.tga", body + (494).to_bytes(2, "little") + ext[2:] + footer(len(body)))
    put("tga", "ext-lowercase-footer.tga", body + ext + footer(len(body)).lower())


# --- deflate streams ----------------------------------------------------------
def deflate():
    rnd = random.Random(11)
    text = (open(__file__, "rb").read() * 4)[:60000]
    rows = bytearray()
    for y in range(300):
        rows.append(y % 5)
        rows += bytes(((x * 3 + y) & 0xFF) if (x // 40) % 2 else (x & 0xF0) for x in range(600))
    noise = bytes(rnd.randrange(256) for _ in range(20000))
    runs = b"".join(bytes([rnd.randrange(4)]) * rnd.randrange(1, 300) for _ in range(2000))[:200000]
    bodies = {"text": text, "rows": bytes(rows), "noise": noise, "runs": runs, "empty": b"", "one": b"x"}
    strategies = {"default": zlib.Z_DEFAULT_STRATEGY, "filtered": zlib.Z_FILTERED, "huffman": zlib.Z_HUFFMAN_ONLY,
                  "rle": zlib.Z_RLE, "fixed": zlib.Z_FIXED}
    flushes = {"none": [], "sync": [zlib.Z_SYNC_FLUSH], "full": [zlib.Z_FULL_FLUSH], "block": [zlib.Z_BLOCK],
               "mixed": [zlib.Z_SYNC_FLUSH, zlib.Z_BLOCK, zlib.Z_FULL_FLUSH, zlib.Z_PARTIAL_FLUSH]}

    def prefix(out_size):
        # Output size (19 bits) in the first three bytes; deflate64 off.
        n = min(out_size, (1 << 19) - 1)
        return bytes([n & 0xFF, (n >> 8) & 0xFF, (n >> 16) & 0x07])

    for bname, body in bodies.items():
        for sname, strat in strategies.items():
            for wbits in list(range(9, 16)) + list(range(-15, -8)):
                for fname, fl in flushes.items():
                    # Every combination for the small bodies; the large ones
                    # with a sample of window sizes and flushes.
                    if len(body) > 30000 and not (wbits in (9, 15, -9, -15) and fname in ("none", "mixed")):
                        continue
                    for level in (1, 9) if sname == "default" else (6,):
                        c = zlib.compressobj(level, zlib.DEFLATED, wbits, 9, strat)
                        data = b""
                        pieces = max(1, len(fl) + 1)
                        step = max(1, len(body) // pieces)
                        for i, mode in enumerate(fl):
                            data += c.compress(body[i * step:(i + 1) * step]) + c.flush(mode)
                        data += c.compress(body[len(fl) * step:]) + c.flush()
                        stream = data if wbits > 0 else b"\x78\x9c" + data
                        if len(stream) > 250_000:
                            continue
                        name = f"z-{bname}-{sname}-l{level}-w{wbits}-{fname}"
                        put("inflate", name, prefix(len(body)) + stream)
                        # The output ending inside the data, just past a slide.
                        if len(body) > 140000 and fname == "none" and level != 1:
                            for cut in (131074 + 1, 131074 + 100, 196608 + 7):
                                put("inflate", f"{name}-cut{cut}", prefix(cut) + stream)
    # Stored blocks of every size class, and a stream cut short.
    for size in (0, 1, 65535, 65536, 140000):
        c = zlib.compressobj(0, zlib.DEFLATED, 15)
        stream = c.compress(runs[:size]) + c.flush()
        if len(stream) <= 250_000:
            put("inflate", f"z-stored-{size}", prefix(size) + stream)
    c = zlib.compressobj(9, zlib.DEFLATED, 15)
    stream = c.compress(text) + c.flush()
    put("inflate", "z-truncated", prefix(len(text)) + stream[: len(stream) // 2])
    put("inflate", "z-short-output", prefix(100) + stream)


make_sources()
SECTIONS = sys.argv[2:] or ["magick", "netpbm", "tools", "tiff_layouts", "pil", "pixbuf", "own", "tga_extension",
                            "deflate", "strips"]
for section in SECTIONS:
    globals()[section]()
shutil.rmtree(TMP, ignore_errors=True)
for t in TARGETS:
    print(f"{t}: {count[t]} files")
