#!/usr/bin/env node
// Renders one part of bench/sets/browser: scenes of scenes.mjs drawn by Debian's headless chromium (through
// playwright-core), each cropped as a user drags a rectangle around a time, with labels.jsonl in the format
// of bench/pictures. Every picture comes from its own random stream (the part's seed and its number), so
// the output is the same for the same seed, chromium and font packages.
//
// Usage: node scripts/bench_sets/browser/generate.mjs --part dev|test|families-dev [--out DIR] [--seed N]
//   [--count N]
// Needs what scripts/bench_sets/browser/install.sh installs.

import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { execFileSync } from "node:child_process";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { buildScene, randomStream } from "./scenes.mjs";

const HERE = path.dirname(fileURLToPath(import.meta.url));
const REPO = path.resolve(HERE, "..", "..", "..");
const DEFAULT_SEEDS = { dev: 31001, test: 47003, "families-dev": 52001 };
const NEGATIVE_SHARE = 0.15;
const VIEWPORT = { width: 1000, height: 760 };
const DEVICE_PIXEL_RATIOS = [[1, 30], [1.25, 15], [1.5, 20], [2, 25], [3, 10]];
// The browser's own fonts: CSS generic families, resolved by fontconfig.
const DEFAULT_FAMILIES = ["sans-serif", "serif", "monospace", "system-ui"];
const DEFAULT_SHARE = 0.18;

function parseArguments(argv) {
  const args = { part: null, out: null, seed: null, count: 400 };
  for (let i = 0; i < argv.length; i += 2) {
    const [name, value] = [argv[i], argv[i + 1]];
    if (value === undefined) throw new Error(`${name} wants a value`);
    if (name === "--part") args.part = value;
    else if (name === "--out") args.out = value;
    else if (name === "--seed") args.seed = Number(value);
    else if (name === "--count") args.count = Number(value);
    else throw new Error(`unknown argument ${name}`);
  }
  if (!(args.part in DEFAULT_SEEDS)) throw new Error("--part must be dev, test or families-dev");
  args.seed ??= DEFAULT_SEEDS[args.part];
  args.out ??= path.join(REPO, "bench", "sets", "browser", args.part);
  return args;
}

/**
 * The families a part draws: held-out ones (test-only ones in the test part alone) and the browser's defaults;
 * the families-dev part draws its own families alone, which no other part draws.
 */
function familiesOf(part) {
  const table = JSON.parse(fs.readFileSync(path.join(HERE, "families.json"), "utf8")).families;
  const drawn = (entry) => part === "families-dev" ? entry.split === "families-dev"
    : entry.split === "both" || (part === "test" && entry.split === "test");
  const heldOut = table.filter(drawn).map((entry, index) => ({
    slug: entry.slug, kind: entry.kind, testOnly: entry.split === "test", faces: new Map(Object.entries(entry.faces)),
    css: `"bench-${entry.slug}"`, fontFaces: Object.entries(entry.faces).map(([weight, file]) =>
      `@font-face{font-family:"bench-${entry.slug}";src:url("/font/${index}/${weight}");font-weight:${weight}}`)
      .join(""),
    files: entry.faces,
  }));
  const defaults = part === "families-dev" ? [] : DEFAULT_FAMILIES.map((generic) => ({
    slug: "default-" + generic, kind: "default", testOnly: false, faces: new Map([["400", null], ["700", null]]),
    css: generic, fontFaces: "", files: {},
  }));
  return { heldOut, defaults };
}

/** fontconfig settings for grey or subpixel (RGB) anti-aliasing, over the system's configuration. */
function fontconfigFile(directory, antialiasing) {
  const rgba = antialiasing === "subpixel" ? "rgb" : "none";
  const filter = antialiasing === "subpixel" ? "lcddefault" : "lcdnone";
  const file = path.join(directory, `fonts-${antialiasing}.conf`);
  fs.writeFileSync(file, `<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
  <match target="font">
    <edit name="antialias" mode="assign"><bool>true</bool></edit>
    <edit name="rgba" mode="assign"><const>${rgba}</const></edit>
    <edit name="lcdfilter" mode="assign"><const>${filter}</const></edit>
    <edit name="hinting" mode="assign"><bool>true</bool></edit>
    <edit name="hintstyle" mode="assign"><const>hintslight</const></edit>
  </match>
</fontconfig>
`);
  return file;
}

function launch(antialiasing, scratch) {
  const args = ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync"];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  const executable = execFileSync("sh", ["-c", "command -v chromium"], { encoding: "utf8" }).trim();
  // playwright-core gives each launch a fresh --user-data-dir of its own in the temporary directory.
  return chromium.launch({ executablePath: executable, headless: true, args,
    env: { ...process.env, FONTCONFIG_FILE: fontconfigFile(scratch, antialiasing) } });
}

// Runs in the page: paints the busy picture behind a video overlay from its seed, then reports the boxes.
const PAGE_SCRIPT = `
function paintBusy(canvas) {
  let state = Number(canvas.dataset.seed) >>> 0;
  const next = () => { state = (state + 0x6d2b79f5) >>> 0; let t = state; t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61); return ((t ^ (t >>> 14)) >>> 0) / 4294967296; };
  const g = canvas.getContext("2d"), w = canvas.width, h = canvas.height;
  const sky = g.createLinearGradient(0, 0, 0, h);
  sky.addColorStop(0, "hsl(" + Math.floor(next() * 360) + ",60%,60%)");
  sky.addColorStop(1, "hsl(" + Math.floor(next() * 360) + ",50%,25%)");
  g.fillStyle = sky; g.fillRect(0, 0, w, h);
  for (let i = 0; i < 70; i++) {
    const x = next() * w, y = next() * h, r = 5 + next() * w / 5;
    const blob = g.createRadialGradient(x, y, 0, x, y, r);
    blob.addColorStop(0, "hsla(" + Math.floor(next() * 360) + ",80%," + Math.floor(20 + next() * 70) + "%,0.9)");
    blob.addColorStop(1, "hsla(0,0%,50%,0)");
    g.fillStyle = blob; g.fillRect(x - r, y - r, 2 * r, 2 * r);
  }
  for (let i = 0; i < 40; i++) {
    g.strokeStyle = "hsla(" + Math.floor(next() * 360) + ",70%," + Math.floor(next() * 100) + "%,0.7)";
    g.lineWidth = 1 + next() * 6; g.beginPath();
    g.moveTo(next() * w, next() * h); g.lineTo(next() * w, next() * h); g.stroke();
  }
  const image = g.getImageData(0, 0, w, h);
  for (let i = 0; i < image.data.length; i += 4) {
    const n = (next() - 0.5) * 60;
    image.data[i] += n; image.data[i + 1] += n; image.data[i + 2] += n;
  }
  g.putImageData(image, 0, 0);
}
`;

async function renderScene(page, scene) {
  await page.evaluate(async () => {
    await Promise.all([...document.fonts].map((face) => face.load()));
    await document.fonts.ready;
  });
  await page.evaluate(() => document.querySelectorAll("canvas#busy").forEach((canvas) => paintBusy(canvas)));
  if (scene.select) {
    await page.evaluate((ids) => {
      const range = document.createRange();
      range.setStartBefore(document.getElementById(ids[0]));
      range.setEndAfter(document.getElementById(ids[ids.length - 1]));
      window.getSelection().removeAllRanges();
      window.getSelection().addRange(range);
    }, scene.select);
  }
  return page.evaluate(() => {
    const rect = (element) => {
      const range = document.createRange();
      range.selectNodeContents(element);
      const box = element.classList.contains("t") ? range.getBoundingClientRect() : element.getBoundingClientRect();
      return { left: box.left, top: box.top, right: box.right, bottom: box.bottom };
    };
    const texts = [...document.querySelectorAll(".t")].map((element) => ({
      id: element.id, box: rect(element), clocks: element.dataset.clocks ? element.dataset.clocks.split("|") : [],
      fontSize: parseFloat(getComputedStyle(element).fontSize),
    }));
    const icons = [...document.querySelectorAll(".ic")].map((element) => ({ id: element.id, box: rect(element) }));
    return { texts, icons };
  });
}

const inside = (inner, outer) => inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
  inner.bottom <= outer.bottom;
const overlaps = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
const union = (boxes) => ({ left: Math.min(...boxes.map((b) => b.left)), top: Math.min(...boxes.map((b) => b.top)),
  right: Math.max(...boxes.map((b) => b.right)), bottom: Math.max(...boxes.map((b) => b.bottom)) });

/** Margins around the target in CSS pixels, by crop kind, drawn before rendering so the stream stays the same. */
function drawMargins(rng, kind) {
  const sides = ["left", "top", "right", "bottom"];
  if (kind === "tight") return Object.fromEntries(sides.map((side) => [side, { device: rng.int(1, 4), share: 0 }]));
  const [low, high] = kind === "loose" ? [0.25, 1.1] : [0.08, 0.5];
  return Object.fromEntries(sides.map((side) => [side, { device: rng.int(1, 3), share: rng.float(low, high) }]));
}

/**
 * The rectangle the user drags: the target's box padded by the margins, with every text either wholly inside or
 * wholly outside (an edge that would cut one moves off it: inwards when the target allows, else outwards).
 */
function cropRectangle(target, margins, texts, dpr) {
  const height = target.bottom - target.top;
  const pad = (side) => margins[side].device / dpr + margins[side].share * height;
  let crop = { left: target.left - pad("left"), top: target.top - pad("top"), right: target.right + pad("right"),
    bottom: target.bottom + pad("bottom") };
  const gap = 1 / dpr;
  for (let pass = 0; pass < 40; pass++) {
    const cut = texts.find((text) => overlaps(text.box, crop) && !inside(text.box, crop));
    if (!cut) break;
    const box = cut.box;
    if (box.left < crop.left) crop.left = box.right + gap <= target.left ? box.right + gap : box.left - gap;
    else if (box.right > crop.right) crop.right = box.left - gap >= target.right ? box.left - gap : box.right + gap;
    else if (box.top < crop.top) crop.top = box.bottom + gap <= target.top ? box.bottom + gap : box.top - gap;
    else crop.bottom = box.top - gap >= target.bottom ? box.top - gap : box.bottom + gap;
  }
  // Whole device pixels inside the viewport.
  crop = { left: Math.max(0, Math.floor(crop.left * dpr) / dpr), top: Math.max(0, Math.floor(crop.top * dpr) / dpr),
    right: Math.min(VIEWPORT.width, Math.ceil(crop.right * dpr) / dpr),
    bottom: Math.min(VIEWPORT.height, Math.ceil(crop.bottom * dpr) / dpr) };
  const clean = !texts.some((text) => overlaps(text.box, crop) && !inside(text.box, crop));
  return { crop, clean };
}

/** The clock times of the texts inside the crop, lines top to bottom, each line left to right. */
function expectedTimes(texts, crop) {
  const shown = texts.filter((text) => text.clocks.length && inside(text.box, crop));
  shown.sort((a, b) => a.box.top - b.box.top);
  const lines = [];
  for (const text of shown) {
    const line = lines.find((items) => items.some((other) => {
      const common = Math.min(other.box.bottom, text.box.bottom) - Math.max(other.box.top, text.box.top);
      return common > 0.5 * Math.min(other.box.bottom - other.box.top, text.box.bottom - text.box.top);
    }));
    if (line) line.push(text);
    else lines.push([text]);
  }
  const times = lines.flatMap((line) => line.sort((a, b) => a.box.left - b.box.left).flatMap((text) => text.clocks));
  return { times, shown };
}

function sizeTag(devicePixels) {
  if (devicePixels < 12) return "size:lt12";
  if (devicePixels < 20) return "size:12-19";
  if (devicePixels < 40) return "size:20-39";
  if (devicePixels < 80) return "size:40-79";
  return "size:80+";
}

function pageHtml(scene, family) {
  return `<!doctype html><html><head><meta charset="utf-8"><style>${family.fontFaces}
html,body{margin:0;background:${scene.theme.bg}}
#scene{position:absolute;left:48px;top:48px;font-family:${family.css};color:${scene.theme.fg}}
.t{white-space:pre}</style><script>${PAGE_SCRIPT}</script></head>
<body><div id="scene">${scene.body}</div></body></html>`;
}

function packageVersions(families) {
  const files = families.flatMap((family) => Object.values(family.files));
  const owners = new Set(execFileSync("dpkg-query", ["-S", ...files], { encoding: "utf8" }).split("\n")
    .filter(Boolean).map((line) => line.split(":")[0]));
  owners.add("chromium");
  owners.add("fontconfig");
  return execFileSync("dpkg-query", ["-W", "-f", "${Package} ${Version}\\n", ...[...owners].sort()],
    { encoding: "utf8" });
}

async function main() {
  const args = parseArguments(process.argv.slice(2));
  const { heldOut, defaults } = familiesOf(args.part);
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "browser-set-"));
  const browsers = { grey: await launch("grey", scratch), subpixel: await launch("subpixel", scratch) };
  fs.rmSync(args.out, { recursive: true, force: true });
  fs.mkdirSync(args.out, { recursive: true });
  const labels = [];
  let redrawn = 0;
  for (let number = 1; number <= args.count; number++) {
    // A picture whose crop cannot keep every text whole is drawn again from the next stream of its number.
    for (let attempt = 0; ; attempt++) {
      const rng = randomStream(Math.imul(args.seed, 0x9e3779b1) ^ Math.imul(number, 0x85ebca6b) ^
        Math.imul(attempt + 1, 0xc2b2ae35));
      const negative = rng.chance(NEGATIVE_SHARE);
      const family = defaults.length > 0 && rng.chance(DEFAULT_SHARE) ? rng.pick(defaults) : rng.pick(heldOut);
      const dpr = rng.weighted(DEVICE_PIXEL_RATIOS);
      const antialiasing = rng.chance(0.5) ? "grey" : "subpixel";
      const scene = buildScene(rng, family, negative);
      const cropChoice = rng.pick(scene.crops);
      const margins = drawMargins(rng, cropChoice.kind);

      const context = await browsers[antialiasing].newContext({ deviceScaleFactor: dpr, viewport: VIEWPORT });
      const page = await context.newPage();
      await page.route("http://scene.test/**", (route) => {
        const url = new URL(route.request().url());
        const font = url.pathname.match(/^\/font\/(\d+)\/(\d+)$/);
        if (font) return route.fulfill({ body: fs.readFileSync(heldOut[Number(font[1])].files[font[2]]) });
        return route.fulfill({ contentType: "text/html; charset=utf-8", body: pageHtml(scene, family) });
      });
      await page.goto("http://scene.test/");
      const { texts, icons } = await renderScene(page, scene);
      const byId = new Map([...texts, ...icons].map((item) => [item.id, item]));
      const target = union(cropChoice.ids.map((id) => byId.get(id).box));
      const { crop, clean } = cropRectangle(target, margins, texts, dpr);
      const { times, shown } = expectedTimes(texts, crop);
      if (!clean || (!negative && times.length === 0)) {
        await context.close();
        if (attempt > 20) throw new Error(`picture ${number}: no clean crop`);
        redrawn++;
        continue;
      }
      const file = String(number).padStart(4, "0") + ".png";
      const picture = await page.screenshot({ type: "png", caret: "hide", animations: "disabled",
        clip: { x: crop.left, y: crop.top, width: crop.right - crop.left, height: crop.bottom - crop.top } });
      await context.close();
      fs.writeFileSync(path.join(args.out, file), picture);
      const width = picture.readUInt32BE(16), height = picture.readUInt32BE(20);
      const tags = new Set(scene.tags);
      tags.add(`family:${family.slug}`);
      tags.add(`kind:${family.kind}`);
      if (family.testOnly) tags.add("family:test-only");
      tags.add(`dpr:${dpr}`);
      tags.add(`aa:${antialiasing}`);
      tags.add(`crop:${cropChoice.kind}`);
      tags.add(times.length ? "positive" : "negative");
      const measured = shown.length ? shown : texts.filter((text) => cropChoice.ids.includes(text.id));
      tags.add(sizeTag(Math.min(...measured.map((text) => text.fontSize)) * dpr));
      labels.push({ file, expected: times, width, height, tags: [...tags].sort() });
      break;
    }
    if (number % 50 === 0) process.stderr.write(`${number} pictures\n`);
  }
  fs.writeFileSync(path.join(args.out, "labels.jsonl"), labels.map((label) => JSON.stringify(label)).join("\n") + "\n");
  const version = browsers.grey.version();
  for (const browser of Object.values(browsers)) await browser.close();
  fs.rmSync(scratch, { recursive: true, force: true });
  const playwrightPackage = path.join(HERE, "node_modules", "playwright-core", "package.json");
  const playwrightVersion = JSON.parse(fs.readFileSync(playwrightPackage, "utf8")).version;
  fs.writeFileSync(path.join(args.out, "made_with.txt"),
    `node scripts/bench_sets/browser/generate.mjs --part ${args.part} --seed ${args.seed} --count ${args.count}\n` +
    `browser ${version}, playwright-core ${playwrightVersion}\n${packageVersions(heldOut)}`);
  const negatives = labels.filter((label) => !label.expected.length).length;
  console.log(`${labels.length} pictures in ${args.out} (${negatives} that must read nothing; ` +
    `${redrawn} scenes drawn again)`);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
