#!/usr/bin/env node
// Draws bench/media_library/window.png: a 1920x1080 window of a media library as headless chromium lays it
// out (a toolbar, a sidebar, a table of 40 songs with title, artist, album and duration columns under a
// header row, alternating row shading, one row selected), in Inter and Noto Sans, which training never
// draws. Writes the 40 durations, top to bottom, to durations.json beside it. The same input always gives
// the same page: the rows come from a fixed random stream.
//
// Usage: node bench/media_library/render.mjs [--out DIR]
// Needs what scripts/bench_sets/browser/install.sh installs (chromium, the fonts, playwright-core).

import fs from "node:fs";
import path from "node:path";
import { createRequire } from "node:module";
import { execFileSync } from "node:child_process";
import { fileURLToPath } from "node:url";

import { randomStream } from "../../scripts/bench_sets/browser/scenes.mjs";

const HERE = path.dirname(fileURLToPath(import.meta.url));
const REPO = path.resolve(HERE, "..", "..");
const require = createRequire(path.join(REPO, "scripts", "bench_sets", "browser", "package.json"));
const { chromium } = require("playwright-core");

const ROWS = 40;
const SELECTED_ROW = 13;

const WORDS = ["Midnight", "River", "Golden", "Echoes", "Paper", "Satellite", "Winter", "Neon", "Harbor", "Velvet",
  "Glass", "Summer", "Northern", "Silent", "Electric", "Wild", "Ocean", "Broken", "Crimson", "Distant", "Lights",
  "Heart", "Road", "Dreams", "Fire", "Shadows", "Garden", "Motion", "Signals", "Horizon", "Letters", "Rain"];
const ARTISTS = ["The Lanterns", "Mira Solberg", "Cold Harbour", "Jonah Reyes", "Pale Orchard", "Lucía Ferrer",
  "Static Bloom", "Ada Kowalski", "The Night Shift", "Owen Marsh", "Kite Theory", "Saoirse Lynch", "Blue Atlas"];
const ALBUMS = ["Northern Lights", "Paper Houses", "After the Rain", "Glass Animals Live", "Low Tide",
  "Songs for the Road", "Velvet Hours", "Echo Park Sessions", "Wildflower", "Satellites (Deluxe Edition)"];

function rows() {
  const rng = randomStream(20261219);
  const list = [];
  for (let i = 0; i < ROWS; i++) {
    const words = rng.int(1, 4);
    const title = Array.from({ length: words }, () => rng.pick(WORDS)).join(" ") +
      (rng.next() < 0.15 ? " (Remastered 2011)" : rng.next() < 0.1 ? " - Live" : "");
    // Most songs last a few minutes; a few run past ten, one past an hour's worth of minutes.
    const minutes = rng.next() < 0.12 ? rng.int(10, 24) : rng.int(1, 7);
    const duration = `${minutes}:${String(rng.int(0, 59)).padStart(2, "0")}`;
    list.push({ number: i + 1, title, artist: rng.pick(ARTISTS), album: rng.pick(ALBUMS), duration,
      plays: rng.int(0, 250) });
  }
  return list;
}

const escape = (text) => text.replace(/&/g, "&amp;").replace(/</g, "&lt;");

function pageHtml(songs) {
  const body = songs.map((song, i) => `<tr class="${i % 2 ? "odd" : "even"}${i === SELECTED_ROW ? " selected" : ""}">
    <td class="num">${song.number}</td><td>${escape(song.title)}</td><td>${escape(song.artist)}</td>
    <td>${escape(song.album)}</td><td class="plays">${song.plays}</td><td class="dur">${song.duration}</td></tr>`)
    .join("");
  return `<!doctype html><html><head><meta charset="utf-8"><style>
  html, body { margin: 0; width: 1920px; height: 1080px; overflow: hidden; background: #fafafa;
    font-family: "Inter", "Noto Sans", sans-serif; font-size: 13px; color: #222; }
  .toolbar { height: 46px; display: flex; align-items: center; gap: 14px; padding: 0 16px; background: #ececec;
    border-bottom: 1px solid #cfcfcf; font-family: "Noto Sans", sans-serif; }
  .button { width: 28px; height: 28px; border-radius: 14px; background: #d8d8d8; }
  .search { margin-left: auto; width: 260px; height: 26px; border-radius: 6px; background: #fff;
    border: 1px solid #c4c4c4; color: #888; line-height: 26px; padding-left: 10px; }
  .main { display: flex; height: 1034px; }
  .sidebar { width: 220px; background: #f0f0f0; border-right: 1px solid #d6d6d6; padding-top: 10px;
    font-family: "Noto Sans", sans-serif; }
  .sidebar div { padding: 6px 18px; color: #444; }
  .sidebar .head { font-size: 11px; font-weight: 700; color: #888; text-transform: uppercase; padding-top: 14px; }
  .sidebar .on { background: #dcdcdc; }
  table { border-collapse: collapse; width: 1700px; table-layout: fixed; }
  th { height: 26px; text-align: left; font-weight: 600; color: #555; background: #f3f3f3; padding: 0 10px;
    border-bottom: 1px solid #d0d0d0; border-right: 1px solid #e0e0e0; font-size: 12px; }
  td { height: 24px; padding: 0 10px; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
  tr.odd td { background: #f1f3f6; } tr.even td { background: #ffffff; }
  tr.selected td { background: #3574f0; color: #fff; }
  .num, .plays { color: #888; text-align: right; } tr.selected .num, tr.selected .plays { color: #dde6fb; }
  .dur { text-align: right; font-variant-numeric: tabular-nums; }
  </style></head><body>
  <div class="toolbar"><div class="button"></div><div class="button"></div><div class="button"></div>
    <span>Library</span><div class="search">Search songs</div></div>
  <div class="main"><div class="sidebar"><div class="head">Library</div><div>Artists</div><div>Albums</div>
    <div class="on">Songs</div><div>Genres</div><div class="head">Playlists</div><div>Recently Added</div>
    <div>Favourites</div><div>Road Trip</div></div>
  <table><colgroup><col style="width:56px"><col style="width:560px"><col style="width:380px">
    <col style="width:480px"><col style="width:80px"><col style="width:144px"></colgroup>
  <thead><tr><th>#</th><th>Title</th><th>Artist</th><th>Album</th><th>Plays</th><th>Duration</th></tr></thead>
  <tbody>${body}</tbody></table></div></body></html>`;
}

async function main() {
  const outIndex = process.argv.indexOf("--out");
  const out = outIndex > 0 ? process.argv[outIndex + 1] : HERE;
  const songs = rows();
  const args = ["--disable-gpu", "--no-first-run", "--disable-background-networking", "--disable-sync"];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  const executable = execFileSync("sh", ["-c", "command -v chromium"], { encoding: "utf8" }).trim();
  const browser = await chromium.launch({ executablePath: executable, headless: true, args });
  try {
    const page = await browser.newPage({ viewport: { width: 1920, height: 1080 }, deviceScaleFactor: 1 });
    await page.setContent(pageHtml(songs));
    await page.evaluate(async () => { await document.fonts.ready; });
    fs.mkdirSync(out, { recursive: true });
    await page.screenshot({ path: path.join(out, "window.png"), type: "png", animations: "disabled" });
  } finally {
    await browser.close();
  }
  fs.writeFileSync(path.join(out, "durations.json"), JSON.stringify(songs.map((song) => song.duration)) + "\n");
}

await main();
