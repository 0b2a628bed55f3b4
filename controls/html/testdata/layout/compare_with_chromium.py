#!/usr/bin/env python3
"""Lays each page of this folder out with htmlrender and with headless Chromium (same fonts through the same
fontconfig file, the viewer's default style sheet copied in) and checks that every line holds the same words
and that each word starts within 2 px of where Chromium puts it. Only x is compared: line heights differ on
purpose.

usage: compare_with_chromium.py HTMLRENDER FONTS_CONF OUTDIR
Exit 77 (skipped) when Chromium is missing, unless CI=true."""
import json
import os
import shutil
import subprocess
import sys
from pathlib import Path

WIDTH = 600
TOLERANCE = 2.0

SCRIPT = """<script>
(function () {
  // Qt gives every font a whole pixel size (10pt is 13px there, 13.33px here): each element gets the size it
  // has in the viewer, taken from the sizes before any of them changes, so that both lay out the same glyphs.
  // A hundredth above the whole size: at exactly whole sizes Chromium takes the hinted advance widths some
  // fonts carry for them (Tahoma's), which the viewer's unhinted text never uses.
  const elements = [document.body, ...document.body.querySelectorAll('*')];
  const sizes = elements.map(e => parseFloat(getComputedStyle(e).fontSize));
  elements.forEach((e, i) => { e.style.fontSize = (Math.round(sizes[i]) + 0.01) + 'px'; });
  const words = [];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    const tag = n.parentNode.nodeName;
    if (tag === 'SCRIPT' || tag === 'STYLE') continue;
    const re = /\\S+/g;
    for (let m = re.exec(n.textContent); m; m = re.exec(n.textContent)) {
      const r = document.createRange();
      r.setStart(n, m.index);
      r.setEnd(n, m.index + m[0].length);
      const rects = r.getClientRects();
      if (!rects.length) continue;
      words.push({text: m[0], x: rects[0].left, top: rects[0].top, bottom: rects[0].bottom});
    }
  }
  const pre = document.createElement('pre');
  pre.id = 'layout';
  pre.textContent = JSON.stringify(words);
  document.body.appendChild(pre);
})();
</script>"""


def chromium_lines(chromium, page, css, env, work):
    doc = work / (page.stem + ".chromium.html")
    # The page is as wide as the viewer's; Chromium's own list indent (a padding) gives way to the sheet's margin.
    reset = f"html {{ width: {WIDTH}px }} ul, ol, dir, menu {{ padding-left: 0 }}"
    doc.write_text("<!DOCTYPE html><html><head><meta charset=utf-8><style>" + reset + "</style><style>" + css +
                   "</style></head><body>" +
                   page.read_text() + SCRIPT + "</body></html>")
    out = subprocess.run([chromium, "--headless", "--no-sandbox", "--disable-gpu", "--font-render-hinting=none",
                          "--user-data-dir=" + str(work / "profile"), "--dump-dom", doc.as_uri()],
                         env=env, capture_output=True, text=True, timeout=60).stdout
    start = out.index('<pre id="layout">') + len('<pre id="layout">')
    raw = out[start:out.index("</pre>", start)]
    words = json.loads(raw.replace("&quot;", '"').replace("&lt;", "<").replace("&gt;", ">").replace("&amp;", "&"))
    lines, bottom = [], None
    for w in words:
        if bottom is None or w["top"] >= bottom - 1:
            lines.append([])
            bottom = w["bottom"]
        else:
            bottom = max(bottom, w["bottom"])
        lines[-1].append((w["text"], w["x"]))
    return lines


def viewer_lines(htmlrender, page, env, work):
    src = work / (page.stem + ".viewer.html")
    src.write_text("<html><body>" + page.read_text() + "</body></html>")
    out_json = work / (page.stem + ".json")
    subprocess.run([htmlrender, "--width", str(WIDTH), "--scale", "1", str(src), str(work / (page.stem + ".png")),
                    str(out_json)], env=env, check=True, timeout=60)
    lines = {}
    for w in json.loads(out_json.read_text())["words"]:
        lines.setdefault(w["line"], []).append((w["text"], w["rect"][0]))
    return [lines[k] for k in sorted(lines)]


def main():
    htmlrender, fonts_conf, outdir = (os.path.abspath(a) for a in sys.argv[1:4])
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    if not chromium:
        print("chromium is not installed (apt-get install chromium)")
        return 1 if os.environ.get("CI") == "true" else 77
    work = Path(outdir)
    work.mkdir(parents=True, exist_ok=True)
    env = dict(os.environ, FONTCONFIG_FILE=fonts_conf, QT_QPA_PLATFORM="offscreen", HOME=str(work))
    css_file = work / "default.css"
    subprocess.run([htmlrender, "--default-css", str(css_file)], env=env, check=True)
    css = css_file.read_text()
    failures = 0
    for page in sorted(Path(__file__).parent.glob("*.html")):
        ours = viewer_lines(htmlrender, page, env, work)
        theirs = chromium_lines(chromium, page, css, env, work)
        problems = []
        if [[t for t, _ in line] for line in ours] != [[t for t, _ in line] for line in theirs]:
            problems.append("lines differ:\n  viewer:   %s\n  chromium: %s" %
                            ([" ".join(t for t, _ in l) for l in ours], [" ".join(t for t, _ in l) for l in theirs]))
        else:
            for lo, lt in zip(ours, theirs):
                for (text, x), (_, cx) in zip(lo, lt):
                    if abs(x - cx) > TOLERANCE:
                        problems.append(f"'{text}' at x {x:.2f}, chromium {cx:.2f}")
        print(f"{page.name}: {'ok' if not problems else 'FAILED'} ({len(ours)} lines)")
        for p in problems:
            print("   ", p)
        failures += bool(problems)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
