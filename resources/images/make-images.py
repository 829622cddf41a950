#!/usr/bin/env python3
"""Draws the kit's own images: brand marks and icons, the application icon
and the preset avatars. Run from this folder; the SVGs are committed."""
import math

BRANDS = {
    "promptCyan": ["#00D2EB", "#2563EB"],
    "prompt": ["#F16139", "#F16139"],
    "promptPhoton": ["#FF9A5A", "#F15A2B", "#D6360D"],
    "prism": ["#4F46E5", "#7C3AED", "#F16139"],
    "prismAurora": ["#06B6D4", "#6D28D9", "#F15A2B"],
    "prismHologram": ["#06B6D4", "#7C3AED", "#DB2777"],
    "starEmerald": ["#10B981", "#0284C7"],
    "cryoOctagram": ["#0EA5E9", "#0369A1"],
    "titaniumCore": ["#475569", "#0284C7"],
    "cobaltSeal": ["#3B82F6", "#1D4ED8"],
    "phosphorMatrix": ["#10B981", "#047857"],
    "liquidGlass": ["#38BDF8", "#0EA5E9", "#1D4ED8"],
}


def star(cx, cy, outer, ratio=0.5):
    pts = []
    for k in range(16):
        a = math.radians(-90 + k * 22.5)
        d = outer if k % 2 == 0 else outer * ratio
        pts.append(f"{cx + d * math.cos(a):.2f},{cy + d * math.sin(a):.2f}")
    return "M" + " L".join(pts) + " Z"


def gradient(gid, colors):
    stops = "".join(
        f'<stop offset="{i / max(1, len(colors) - 1):.2f}" stop-color="{c}"/>' for i, c in enumerate(colors))
    return f'<linearGradient id="{gid}" x1="0" y1="0" x2="1" y2="1">{stops}</linearGradient>'


def tile(colors, size=256):
    r = size * 0.225
    return (f'<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 {size} {size}">'
            f'<defs>{gradient("g", colors)}</defs>'
            f'<rect x="8" y="8" width="{size - 16}" height="{size - 16}" rx="{r}" fill="#14141A"/>'
            f'<rect x="8" y="8" width="{size - 16}" height="{size - 16}" rx="{r}" fill="url(#g)" opacity="0.22"/>'
            f'<path d="{star(size / 2, size / 2, size * 0.33, 0.42)}" fill="url(#g)"/>'
            f'<path d="{star(size / 2, size / 2, size * 0.12, 0.5)}" fill="#FFFFFF" opacity="0.9"/>'
            '</svg>\n')


def upper_first(name):
    return name[0].upper() + name[1:]


for brand, colors in BRANDS.items():
    open(f"RelayBrand-{upper_first(brand)}.svg", "w").write(tile(colors))
    dock = "Vezav" if brand == "prompt" else f"Vezav-{upper_first(brand)}"
    open(f"{dock}.svg", "w").write(tile(colors))
    open(f"BrandMenu-{brand}.svg", "w").write(
        f'<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 32 32"><defs>{gradient("g", colors)}</defs>'
        f'<path d="{star(16, 16, 15, 0.45)}" fill="url(#g)"/></svg>\n')
open("AppIcon.svg", "w").write(tile(BRANDS["prismAurora"]))


def avatar(background, body):
    return ('<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100">'
            '<defs><clipPath id="c"><rect width="100" height="100" rx="24"/></clipPath></defs>'
            f'<g clip-path="url(#c)">{background}{body}</g></svg>\n')


def soft(c1, c2):
    return (f'<defs><radialGradient id="bg" cx="0.35" cy="0.3" r="0.9"><stop offset="0" stop-color="{c1}"/>'
            f'<stop offset="1" stop-color="{c2}"/></radialGradient></defs><rect width="100" height="100" fill="url(#bg)"/>')


def eyes(y=52, dx=11, r=4.2, color="#2B2B33"):
    return (f'<circle cx="{50 - dx}" cy="{y}" r="{r}" fill="{color}"/><circle cx="{50 + dx}" cy="{y}" r="{r}" fill="{color}"/>'
            f'<circle cx="{50 - dx + 1.4}" cy="{y - 1.6}" r="1.3" fill="#FFFFFF"/><circle cx="{50 + dx + 1.4}" cy="{y - 1.6}" r="1.3" fill="#FFFFFF"/>')


def cheeks(y=61, dx=19, color="#FF8FA3"):
    return (f'<ellipse cx="{50 - dx}" cy="{y}" rx="5" ry="3" fill="{color}" opacity="0.7"/>'
            f'<ellipse cx="{50 + dx}" cy="{y}" rx="5" ry="3" fill="{color}" opacity="0.7"/>')


SPROUT = {
    "monkey": soft("#FFE3EC", "#F9B8CB") +
    '<circle cx="22" cy="50" r="11" fill="#E98AA8"/><circle cx="78" cy="50" r="11" fill="#E98AA8"/>'
    '<circle cx="50" cy="54" r="30" fill="#E98AA8"/><ellipse cx="50" cy="60" rx="22" ry="19" fill="#FBE0E6"/>'
    '<ellipse cx="41" cy="48" rx="9" ry="10" fill="#FBE0E6"/><ellipse cx="59" cy="48" rx="9" ry="10" fill="#FBE0E6"/>'
    + eyes(49, 9, 3.8) + '<path d="M43 66 Q50 71 57 66" stroke="#2B2B33" stroke-width="2.4" fill="none" stroke-linecap="round"/>',
    "panda": soft("#F1F2F4", "#C9CDD3") +
    '<circle cx="27" cy="30" r="11" fill="#3A3D44"/><circle cx="73" cy="30" r="11" fill="#3A3D44"/>'
    '<circle cx="50" cy="55" r="32" fill="#FFFFFF"/><ellipse cx="38" cy="51" rx="8" ry="10" fill="#3A3D44" transform="rotate(-20 38 51)"/>'
    '<ellipse cx="62" cy="51" rx="8" ry="10" fill="#3A3D44" transform="rotate(20 62 51)"/>'
    + eyes(51, 11, 2.6, "#FFFFFF").replace('fill="#FFFFFF"/><circle cx="61.4"', 'fill="#3A3D44"/><circle cx="61.4"') +
    '<path d="M36 68 Q43 62 50 66 Q57 62 64 68 Q57 66 50 69 Q43 66 36 68 Z" fill="#6B6F78"/>'
    '<ellipse cx="50" cy="63" rx="4" ry="3" fill="#3A3D44"/>',
    "chick": soft("#FFF6CC", "#FFD95A") +
    '<circle cx="50" cy="55" r="31" fill="#FFC928"/><path d="M44 22 Q50 12 52 24 Q58 16 56 27" stroke="#F2A900" stroke-width="3" fill="none" stroke-linecap="round"/>'
    + eyes(50, 11) + '<path d="M44 59 L56 59 L50 67 Z" fill="#FF8A3D"/>' + cheeks(62, 20, "#FF9F6B"),
    "penguin": soft("#E2F0FF", "#9CC8F5") +
    '<ellipse cx="50" cy="58" rx="31" ry="33" fill="#2F5D8C"/><ellipse cx="50" cy="63" rx="21" ry="24" fill="#FFFFFF"/>'
    + eyes(52, 9, 3.6) + '<path d="M45 60 L55 60 L50 66 Z" fill="#FFB02E"/>' + cheeks(63, 15),
    "dino": soft("#E4F8E4", "#9BDB9B") +
    '<path d="M30 30 L36 22 L42 30 L48 20 L54 30 L60 22 L66 30" fill="#3E9B52"/>'
    '<ellipse cx="50" cy="58" rx="32" ry="30" fill="#5CBF6E"/><ellipse cx="50" cy="66" rx="22" ry="16" fill="#C9F0CF"/>'
    + eyes(50, 12) + '<path d="M41 68 Q50 74 59 68" stroke="#2B2B33" stroke-width="2.4" fill="none" stroke-linecap="round"/>'
    '<circle cx="46" cy="62" r="1.3" fill="#2B7A3E"/><circle cx="54" cy="62" r="1.3" fill="#2B7A3E"/>',
}


def cyber(accent, visor, deco=""):
    return ('<defs><linearGradient id="bg" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="#1B1F2A"/>'
            '<stop offset="1" stop-color="#0D0F16"/></linearGradient></defs><rect width="100" height="100" fill="url(#bg)"/>'
            '<path d="M0 78 L100 78" stroke="#FFFFFF" stroke-opacity="0.06"/><path d="M0 88 L100 88" stroke="#FFFFFF" stroke-opacity="0.06"/>'
            f'<path d="M24 46 Q24 20 50 20 Q76 20 76 46 L76 66 Q76 80 62 82 L38 82 Q24 80 24 66 Z" fill="{accent}"/>'
            f'<rect x="16" y="44" width="9" height="18" rx="3" fill="{accent}" opacity="0.8"/><rect x="75" y="44" width="9" height="18" rx="3" fill="{accent}" opacity="0.8"/>'
            '<rect x="31" y="40" width="38" height="20" rx="8" fill="#10131B"/>'
            f'<rect x="35" y="46" width="12" height="6" rx="3" fill="{visor}"/><rect x="53" y="46" width="12" height="6" rx="3" fill="{visor}"/>'
            '<rect x="40" y="68" width="20" height="3" rx="1.5" fill="#10131B" opacity="0.6"/>' + deco)


CYBER = {
    "astro": cyber("#E9EDF3", "#55D3FF", '<circle cx="50" cy="28" r="3" fill="#55D3FF"/>'),
    "volt": cyber("#FFD23F", "#1B1F2A", '<path d="M52 10 L44 26 L51 26 L47 36 L58 21 L51 21 Z" fill="#FFF3B0"/>'),
    "neon": cyber("#B04BFF", "#FF5CE1", '<path d="M24 46 Q24 20 50 20 Q76 20 76 46" stroke="#FF5CE1" stroke-width="2" fill="none"/>'),
    "rust": cyber("#C46A3A", "#FFB36B", '<circle cx="30" cy="72" r="2" fill="#7A3B1C"/><circle cx="70" cy="72" r="2" fill="#7A3B1C"/>'),
    "mint": cyber("#5EE6B8", "#0D0F16", '<text x="50" y="56" font-family="monospace" font-size="11" font-weight="bold" fill="#5EE6B8" text-anchor="middle">&gt;_</text>'),
}


def pixels(rows, palette, background):
    cell = 100 / len(rows[0])
    out = [f'<rect width="100" height="100" fill="{background}"/>']
    for y, row in enumerate(rows):
        for x, ch in enumerate(row):
            if ch in palette:
                out.append(f'<rect x="{x * cell:.2f}" y="{y * cell:.2f}" width="{cell + 0.05:.2f}" height="{cell + 0.05:.2f}" fill="{palette[ch]}"/>')
    return "".join(out)


PIXEL = {
    "slime": pixels([
        "............",
        "...y.y.y....",
        "...yyyyy....",
        "....ggg.....",
        "...ggggg....",
        "..ggwgwgg...",
        "..ggkgkgg...",
        ".ggggggggg..",
        ".gglggggggg.",
        ".ggggggggggg",
        "..ggggggggg.",
        "............"], {"y": "#FFC83D", "g": "#4CC3E8", "l": "#A9E8FA", "w": "#FFFFFF", "k": "#1B2A3A"}, "#E6F7FD"),
    "drake": pixels([
        "............",
        "..o.....o...",
        "..rr...rr...",
        "..rrrrrrr...",
        ".rrwkrrwkr..",
        ".rrrrrrrrr..",
        ".rryyyyyrro.",
        "..rrrrrrr.oo",
        "..r.rrr.r...",
        "...yy.yy....",
        "............",
        "............"], {"r": "#E5483B", "o": "#FF9E3D", "y": "#FFD37A", "w": "#FFFFFF", "k": "#2A1212"}, "#FFE9E3"),
    "ghost": pixels([
        "............",
        "....wwww....",
        "...wwwwww...",
        "..wwwwwwww..",
        "..wkwwwkww..",
        "..wwwwwwww..",
        "..wwwppwww.l",
        "..wwwwwwwwly",
        "..wwwwwwww.l",
        "..w.ww.ww...",
        "............",
        "............"], {"w": "#F2F0FF", "k": "#3B2F66", "p": "#FF9CC2", "l": "#8A6A3A", "y": "#FFD35C"}, "#2E2A4F"),
    "shroom": pixels([
        "............",
        "....rrrr....",
        "..rrwrrrrr..",
        ".rrrrrrwrrr.",
        ".rwrrrrrrrr.",
        ".rrrrrwrrrr.",
        "...cccccc...",
        "...ckcckc...",
        "...cccccc...",
        "....cccc....",
        "............",
        "............"], {"r": "#D93A5A", "w": "#FFF4D6", "c": "#F6E3C0", "k": "#3A2A1A"}, "#E8F4DC"),
    "golem": pixels([
        "............",
        "...ssssss...",
        "..ssssssss..",
        "..sbbssbbs..",
        "..ssssssss..",
        ".sssstsssss.",
        "ssssttssssss",
        "sss.ssss.sss",
        "....ssss....",
        "...ss..ss...",
        "............",
        "............"], {"s": "#8C93A3", "b": "#5CF0FF", "t": "#5CF0FF"}, "#DDE2EA"),
}


def ukiyo(body):
    return ('<rect width="100" height="100" fill="#F6EEDD"/>'
            '<path d="M0 84 Q25 76 50 84 T100 84 L100 100 L0 100 Z" fill="#E9DCC0"/>'
            '<circle cx="82" cy="18" r="8" fill="#C8372D" opacity="0.9"/>' + body)


UKIYO = {
    "kitsune": ukiyo('<path d="M26 26 L40 44 L60 44 L74 26 L70 62 Q50 86 30 62 Z" fill="#FFFFFF" stroke="#2B2B2B" stroke-width="2"/>'
                     '<path d="M30 32 L38 44 M70 32 L62 44" stroke="#C8372D" stroke-width="3"/>'
                     '<path d="M38 54 Q42 50 46 54 M54 54 Q58 50 62 54" stroke="#C8372D" stroke-width="2.5" fill="none"/>'
                     '<circle cx="50" cy="70" r="2.5" fill="#2B2B2B"/><path d="M48 40 L50 46 L52 40" fill="#C8372D"/>'),
    "tanuki": ukiyo('<circle cx="32" cy="34" r="8" fill="#7A5A3C"/><circle cx="68" cy="34" r="8" fill="#7A5A3C"/>'
                    '<ellipse cx="50" cy="58" rx="28" ry="25" fill="#A57A52"/>'
                    '<ellipse cx="38" cy="55" rx="9" ry="7" fill="#4A3526"/><ellipse cx="62" cy="55" rx="9" ry="7" fill="#4A3526"/>'
                    '<circle cx="38" cy="55" r="2.6" fill="#FFFFFF"/><circle cx="62" cy="55" r="2.6" fill="#FFFFFF"/>'
                    '<ellipse cx="50" cy="68" rx="10" ry="7" fill="#F1E2C8"/><circle cx="50" cy="65" r="2.5" fill="#2B2B2B"/>'
                    '<path d="M44 24 L50 14 L56 24 Z" fill="#4E7A3A"/>'),
    "daruma": ukiyo('<ellipse cx="50" cy="56" rx="30" ry="32" fill="#C8372D"/>'
                    '<ellipse cx="50" cy="50" rx="18" ry="17" fill="#F8EBDD"/>'
                    '<circle cx="43" cy="48" r="4" fill="#2B2B2B"/><circle cx="57" cy="48" r="4" fill="none" stroke="#2B2B2B" stroke-width="1.6"/>'
                    '<path d="M42 58 Q50 62 58 58" stroke="#2B2B2B" stroke-width="2" fill="none"/>'
                    '<path d="M40 74 Q50 70 60 74" stroke="#E8B64C" stroke-width="3.5" fill="none"/>'),
    "maneki": ukiyo('<path d="M30 36 L36 22 L44 34 Z M70 36 L64 22 L56 34 Z" fill="#FFFFFF" stroke="#2B2B2B" stroke-width="1.6"/>'
                    '<circle cx="50" cy="52" r="24" fill="#FFFFFF" stroke="#2B2B2B" stroke-width="1.8"/>'
                    '<path d="M40 50 Q43 47 46 50 M54 50 Q57 47 60 50" stroke="#2B2B2B" stroke-width="2" fill="none"/>'
                    '<path d="M47 58 Q50 61 53 58" stroke="#2B2B2B" stroke-width="1.6" fill="none"/>'
                    '<path d="M32 70 Q50 78 68 70" stroke="#C8372D" stroke-width="4" fill="none"/><circle cx="50" cy="76" r="4" fill="#E8B64C"/>'
                    '<ellipse cx="30" cy="26" rx="5" ry="4" fill="#E8A0A0"/>'),
    "shishi": ukiyo('<circle cx="50" cy="54" r="30" fill="#E8B64C"/>'
                    '<g fill="#D08B2E"><circle cx="26" cy="46" r="7"/><circle cx="74" cy="46" r="7"/><circle cx="30" cy="66" r="7"/><circle cx="70" cy="66" r="7"/><circle cx="50" cy="26" r="7"/><circle cx="34" cy="32" r="6"/><circle cx="66" cy="32" r="6"/></g>'
                    '<circle cx="50" cy="54" r="19" fill="#F6D38A"/>'
                    '<circle cx="43" cy="50" r="3.4" fill="#2B2B2B"/><circle cx="57" cy="50" r="3.4" fill="#2B2B2B"/>'
                    '<path d="M42 62 Q50 68 58 62" stroke="#C8372D" stroke-width="3" fill="none"/><circle cx="50" cy="57" r="2.5" fill="#8A4B1C"/>'),
}

for group in (SPROUT, CYBER, PIXEL, UKIYO):
    for name, body in group.items():
        open(f"Avatar-{name}.svg", "w").write(avatar("", body))
