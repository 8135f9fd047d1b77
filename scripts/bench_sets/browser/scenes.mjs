// Scenes of the browser set: HTML and CSS of the places where applications show clock times, each built from
// a seeded random stream. A scene marks every text it draws with class "t"; data-clocks holds the clock
// times that text shows ("|" between several), empty for a text that must read nothing. It names the crops a
// user might drag around it: element ids, and a kind that says how loose the rectangle is.

// ---------------------------------------------------------------------------------------------- random

/** A deterministic stream of numbers in [0, 1) from a 32-bit seed (mulberry32). */
export function randomStream(seed) {
  let state = seed >>> 0;
  const next = () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  return {
    next,
    int: (low, high) => low + Math.floor(next() * (high - low + 1)),
    float: (low, high) => low + next() * (high - low),
    chance: (share) => next() < share,
    pick: (items) => items[Math.floor(next() * items.length)],
    weighted(pairs) {
      const total = pairs.reduce((sum, [, weight]) => sum + weight, 0);
      let left = next() * total;
      for (const [item, weight] of pairs) {
        left -= weight;
        if (left < 0) return item;
      }
      return pairs[pairs.length - 1][0];
    },
  };
}

// ---------------------------------------------------------------------------------------------- texts

const SIGNS = [["-", "hyphen"], ["\u2212", "minus"], ["\u2013", "endash"]];

const pad2 = (n) => String(n).padStart(2, "0");

// The worker's clock-time form (kClockTimePattern in clock_reading/clock_time_filter.h).
const CLOCK_TIME = /^[-\u2212\u2013]?[0-9\uFF2FO]{1,3}:[0-9]{2}([.,][0-9]{1,3})?$/;

/**
 * Throws unless the pieces of `content` that have the clock-time form are exactly `clocks`. The pieces are
 * the text's parts between " / ", which the expected texts treat as apart ("1:23 / 4:56" is two times); a
 * blank elsewhere keeps a piece whole, as the worker keeps "12:34 PM" one text.
 */
function checkClocks(content, clocks) {
  const shown = content.split(" / ").map((piece) => piece.trim()).filter((piece) => CLOCK_TIME.test(piece));
  if (shown.join("|") !== clocks.join("|")) {
    throw new Error(`text "${content}" shows the clock times [${shown}] but names [${clocks}]`);
  }
}

/**
 * A clock time as applications print them: minutes of one to three digits (sometimes zero-padded), seconds,
 * and with `fraction` 1-3 digits after a full stop or (rarely) a comma. Returns {text, whole, fraction,
 * tags}; `whole` is the text without the fraction, for scenes that draw the fraction smaller.
 */
export function clockTime(rng, { fraction = 0, sign = false, lead = null } = {}) {
  const tags = [];
  const digits = lead ?? rng.weighted([[1, 45], [2, 50], [3, 5]]);
  let minutes;
  if (digits === 1) minutes = String(rng.int(0, 9));
  else if (digits === 2) minutes = rng.chance(0.3) ? pad2(rng.int(0, 9)) : String(rng.int(10, 59));
  else minutes = String(rng.int(100, 999));
  tags.push("form:lead" + digits);
  let whole = minutes + ":" + pad2(rng.int(0, 59));
  if (sign) {
    const [glyph, name] = rng.weighted([[SIGNS[0], 45], [SIGNS[1], 35], [SIGNS[2], 20]]);
    whole = glyph + whole;
    tags.push("sign:" + name);
  }
  let tail = "";
  if (fraction) {
    const separator = rng.chance(0.15) ? "," : ".";
    tail = separator + Array.from({ length: fraction }, () => rng.int(0, 9)).join("");
    tags.push("form:fraction" + fraction + (separator === "," ? "-comma" : ""));
  }
  return { text: whole + tail, whole, fraction: tail, tags };
}

/** A text that must read nothing: dates, hh:mm:ss, 12-hour times, versions, scores, prices, ratios, near misses. */
export function nonClock(rng, kind = null) {
  kind ??= rng.weighted([["hms", 18], ["ampm", 14], ["date", 12], ["version", 8], ["score", 8], ["price", 10],
    ["ratio", 8], ["near-miss", 22]]);
  const h = rng.int(1, 12), m = pad2(rng.int(0, 59)), s = pad2(rng.int(0, 59));
  const y = rng.int(2019, 2031), mo = rng.int(1, 12), d = rng.int(1, 28);
  const texts = {
    hms: () => rng.pick([`${rng.int(1, 9)}:${m}:${s}`, `${pad2(rng.int(0, 23))}:${m}:${s}`,
      `${rng.int(1, 9)}:${m}:${s}.${rng.int(0, 9)}`]),
    ampm: () => rng.pick([`${h}:${m} PM`, `${h}:${m} AM`, `${h}:${m} pm`, `${h}:${m}\u202fAM`, `${h}:${m}a`]),
    date: () => rng.pick([`${y}-${pad2(mo)}-${pad2(d)}`, `${pad2(d)}.${pad2(mo)}.${y}`, `${mo}/${d}/${y}`,
      `${d}.${mo}.`]),
    version: () => rng.pick([`v${rng.int(1, 9)}.${rng.int(0, 20)}.${rng.int(0, 99)}`,
      `${rng.int(1, 3)}.${rng.int(10, 99)}`, `${rng.int(1, 30)}.${rng.int(0, 9)}.${rng.int(0, 9)}`]),
    score: () => rng.pick([`${rng.int(0, 9)}:${rng.int(0, 9)}`, `${rng.int(0, 9)} - ${rng.int(0, 9)}`,
      `${rng.int(10, 30)}\u2013${rng.int(10, 30)}`]),
    price: () => rng.pick([`$${rng.int(1, 99)}.${pad2(rng.int(0, 99))}`,
      `\u20ac${rng.int(1, 99)},${pad2(rng.int(0, 99))}`,
      `${rng.int(1, 99)},${pad2(rng.int(0, 99))} \u20ac`, `\u00a3${rng.int(1, 9)}.${pad2(rng.int(0, 99))}`]),
    // None with two digits after the colon: "9:16" would be a clock time.
    ratio: () => rng.pick(["16:9", "4:3", "21:9", "1:1", "3:2", "2:1"]),
    "near-miss": () => rng.pick([`${rng.int(10, 59)}:${rng.int(0, 9)}`, `${rng.int(1, 9)}:${rng.int(100, 999)}`,
      `${rng.int(10, 59)}.${m}`, `${rng.int(1000, 9999)}:${m}`, `${rng.int(10, 59)}:${m}${rng.int(0, 9)}`,
      `${rng.int(1, 59)};${m}`, `${rng.int(1, 59)}:${m}.${rng.int(1000, 9999)}`]),
  };
  return { text: texts[kind](), kind };
}

const TITLES = ["Morning Light", "Northern Roads", "Paper Boats", "Glass Harbour", "Slow River", "Quiet Engines",
  "Velvet Static", "Amber Fields", "City of Kites", "Low Tide", "Silver Lining", "Open Window", "Night Market",
  "Blue Hour", "Falling Upward", "Second Wind", "Harbor Lights", "Wild Orchard", "Summer Rain", "Tin Soldier"];
const ARTISTS = ["The Lanterns", "Mira Holt", "Saltwater", "Ada & Co", "Kestrel", "Juno Vale", "Old Pines",
  "Marek Lind", "Solenne", "Bright Static"];
const TIMER_CAPTIONS = ["Time remaining", "Remaining", "Break ends in", "Next round in", "Cooking timer",
  "Focus", "Countdown", "Time left", "Rest", "Elapsed", "Duration", "Ends in"];
const NEG_CAPTIONS = ["Alarm", "Uploaded", "Version", "Score", "Price", "Aspect ratio", "Started", "Build",
  "Total", "Date"];

// ---------------------------------------------------------------------------------------------- style

const LIGHT = { bg: ["#ffffff", "#f5f5f7", "#fafafa", "#eef1f5", "#fffbea", "#f1f3f4"],
  fg: ["#111111", "#202124", "#333333", "#1d1d1f", "#3c4043"], muted: ["#5f6368", "#6b6b6b", "#808080", "#707a85"],
  panel: ["#ffffff", "#e8eaed", "#f0f0f0", "#e3ecf7"], line: ["#d0d0d0", "#c4c7c5", "#dadce0"] };
const DARK = { bg: ["#000000", "#121212", "#181818", "#1e1e1e", "#202124", "#282c34"],
  fg: ["#ffffff", "#eeeeee", "#e8eaed", "#dddddd"], muted: ["#9aa0a6", "#aaaaaa", "#8a8a8a", "#b0b0b0"],
  panel: ["#2a2a2a", "#303134", "#1f2933", "#262626"], line: ["#444444", "#3c4043", "#555555"] };
const ACCENTS = ["#1db954", "#1a73e8", "#e53935", "#ff9800", "#8e24aa", "#00897b", "#fbc02d", "#3949ab",
  "#d81b60", "#43a047"];

function luminance(hex) {
  const [r, g, b] = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16) / 255);
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

/** The scene's colours: light, dark, or a coloured background with the legible one of white and black. */
export function theme(rng) {
  const name = rng.weighted([["light", 42], ["dark", 42], ["colour", 16]]);
  const accent = rng.pick(ACCENTS);
  if (name === "colour") {
    const darkText = luminance(accent) > 0.55;
    const panel = darkText ? "#ffffff" : "#00000033";
    return { name, bg: accent, fg: darkText ? "#111111" : "#ffffff", muted: darkText ? "#333333" : "#f0f0f0", panel,
      line: darkText ? "#333333" : "#ffffffaa", accent: darkText ? "#111111" : "#ffffff", buttonBg: panel,
      buttonFg: darkText ? "#111111" : "#ffffff" };
  }
  const set = name === "light" ? LIGHT : DARK;
  return { name, bg: rng.pick(set.bg), fg: rng.pick(set.fg), muted: rng.pick(set.muted), panel: rng.pick(set.panel),
    line: rng.pick(set.line), accent, buttonBg: accent, buttonFg: "#ffffff" };
}

/** How the figures are set: numeric variant, letter spacing and weight, as CSS and tags. */
function figureStyle(rng, family) {
  const numeric = rng.weighted([["normal", 40], ["tabular", 35], ["proportional", 25]]);
  const spacing = rng.weighted([["normal", 60], ["tight", 12], ["wide", 20], ["very-wide", 8]]);
  const bold = family.faces.has("700") ? rng.chance(0.35) : rng.chance(0.1);
  const css = [
    numeric === "tabular" ? "font-variant-numeric:tabular-nums" : "",
    numeric === "proportional" ? "font-variant-numeric:proportional-nums" : "",
    { normal: "", tight: "letter-spacing:-0.03em", wide: "letter-spacing:0.08em",
      "very-wide": "letter-spacing:0.2em" }[spacing],
    bold ? "font-weight:700" : "font-weight:400",
  ].filter(Boolean).join(";");
  return { css, tags: ["num:" + numeric, "spacing:" + spacing, "weight:" + (bold ? "bold" : "regular")] };
}

const escapeHtml = (text) => text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");

// ---------------------------------------------------------------------------------------------- icons

const ICONS = {
  play: '<path d="M3 1.5 L13 8 L3 14.5 Z"/>',
  pause: '<rect x="3" y="2" width="3.5" height="12"/><rect x="9.5" y="2" width="3.5" height="12"/>',
  clock: '<circle cx="8" cy="8" r="6.5" fill="none" stroke="currentColor" stroke-width="1.6"/>' +
    '<path d="M8 4 V8 L11 10" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round"/>',
  stopwatch: '<circle cx="8" cy="9.2" r="5.6" fill="none" stroke="currentColor" stroke-width="1.6"/>' +
    '<rect x="6.5" y="0.8" width="3" height="1.8"/><path d="M8 9.2 V5.8" stroke="currentColor" stroke-width="1.6"/>',
  volume: '<path d="M2 6 H5 L9 2.5 V13.5 L5 10 H2 Z"/>' +
    '<path d="M11 5 Q13.5 8 11 11" fill="none" stroke="currentColor" stroke-width="1.4"/>',
  next: '<path d="M2 2 L10 8 L2 14 Z"/><rect x="11" y="2" width="2.5" height="12"/>',
  hourglass: '<path d="M3 1.5 H13 V3 L9 8 L13 13 V14.5 H3 V13 L7 8 L3 3 Z" fill="none" stroke="currentColor" ' +
    'stroke-width="1.4"/>',
  bell: '<path d="M8 1.5 C5 1.5 4 4 4 6.5 V10 L2.5 12 H13.5 L12 10 V6.5 C12 4 11 1.5 8 1.5 Z ' +
    'M6.5 13 A1.5 1.5 0 0 0 9.5 13 Z"/>',
};
const GLYPH_ICONS = { play: "\u25b6", pause: "\u275a\u275a", next: "\u23ed", clock: "\u23f2" };

/** An icon of `size` em: an inline SVG, or for play and pause now and then a text glyph of the fallback font. */
function icon(rng, id, name, size, tags, extraCss = "") {
  if ((name === "play" || name === "pause") && rng.chance(0.2)) {
    tags.add("icon:glyph");
    return `<span id="${id}" class="ic" style="font-family:'DejaVu Sans';font-size:${size}em;${extraCss}">` +
      `${GLYPH_ICONS[name]}</span>`;
  }
  tags.add("icon:svg");
  return `<svg id="${id}" class="ic" viewBox="0 0 16 16" width="${size}em" height="${size}em" fill="currentColor" ` +
    `style="vertical-align:-0.12em;${extraCss}">${ICONS[name]}</svg>`;
}

// ---------------------------------------------------------------------------------------------- scenes

/**
 * Builds one scene. `k` carries the stream (rng), the family ({css, faces}), the theme, whether the
 * scene must read nothing (negative) and a tag set to add to. Returns {body, css, crops}.
 */
class Scene {
  constructor(k) {
    Object.assign(this, k);
    this.count = 0;
  }

  /** One text: `clocks` are the clock times it shows (none for a caption or a negative). */
  text(content, clocks, style = "", inner = null) {
    checkClocks(content, clocks);
    const id = "t" + ++this.count;
    const html = inner ?? escapeHtml(content);
    const clockList = escapeHtml(clocks.join("|"));
    return { id, html: `<span id="${id}" class="t" data-clocks="${clockList}" style="${style}">${html}</span>` };
  }

  /** A clock time, or in a negative scene a text that must read nothing in its place. */
  timeText(style, options = {}) {
    if (this.negative) {
      const miss = nonClock(this.rng, this.negativeKind);
      this.tags.add("neg:" + miss.kind);
      return this.text(miss.text, [], style);
    }
    const time = clockTime(this.rng, options);
    time.tags.forEach((tag) => this.tags.add(tag));
    return this.text(time.text, [time.text], style);
  }

  nextId(prefix) {
    return prefix + ++this.count;
  }
}

function mediaBar(k) {
  const { rng, th, tags } = k;
  const s = new Scene(k);
  const size = rng.int(11, 20);
  const fig = figureStyle(rng, k.family);
  fig.tags.forEach((tag) => tags.add(tag));
  const barBg = rng.chance(0.5) ? th.panel : th.bg;
  const form = rng.weighted([["remaining", 45], ["total", 30], ["slash", 25]]);
  tags.add("layout:" + form);
  let elapsed = null, right = null, slash = null;
  if (form === "slash") {
    // One text "1:23 / 4:56", as many web players print it.
    if (k.negative) {
      const first = nonClock(rng, k.negativeKind), second = nonClock(rng, k.negativeKind);
      tags.add("neg:" + first.kind);
      slash = s.text(`${first.text} / ${second.text}`, [], fig.css);
    } else {
      const first = clockTime(rng), second = clockTime(rng);
      [...first.tags, ...second.tags].forEach((tag) => tags.add(tag));
      slash = s.text(`${first.text} / ${second.text}`, [first.text, second.text], fig.css);
    }
  } else {
    elapsed = s.timeText(fig.css);
    right = s.timeText(fig.css, { sign: form === "remaining" });
  }
  const playId = s.nextId("i"), volId = s.nextId("i");
  const playing = rng.chance(0.5) ? "pause" : "play";
  const knob = rng.chance(0.6) ? `<div style="position:absolute;left:${rng.int(10, 85)}%;top:-4px;width:12px;` +
    `height:12px;border-radius:6px;background:${th.fg}"></div>` : "";
  const track = `<div style="position:relative;flex:1;height:4px;border-radius:2px;background:${th.line}">` +
    `<div style="width:${rng.int(5, 90)}%;height:4px;border-radius:2px;` +
    `background:${th.accent === th.bg ? th.fg : th.accent}"></div>${knob}</div>`;
  const gap = rng.int(8, 16);
  const inner = slash
    ? `${icon(rng, playId, playing, 1.3, tags)}${slash.html}${track}${icon(rng, volId, "volume", 1.2, tags)}`
    : `${icon(rng, playId, playing, 1.3, tags)}${elapsed.html}${track}${right.html}` +
      `${icon(rng, volId, "volume", 1.2, tags)}`;
  const body = `<div id="bar" style="display:flex;align-items:center;gap:${gap}px;width:${rng.int(380, 640)}px;` +
    `padding:${rng.int(6, 14)}px ${rng.int(10, 18)}px;background:${barBg};border-radius:${rng.pick([0, 4, 8, 24])}px;` +
    `font-size:${size}px;color:${th.fg}">${inner}</div>`;
  const crops = slash
    ? [{ kind: "tight", ids: [slash.id] }, { kind: "loose", ids: [slash.id] },
      { kind: "with-icon", ids: [playId, slash.id] }]
    : [{ kind: "tight", ids: [elapsed.id] }, { kind: "loose", ids: [right.id] }, { kind: "tight", ids: [right.id] },
      { kind: "with-icon", ids: [playId, elapsed.id] }, { kind: "group", ids: [elapsed.id, right.id] }];
  return { body, crops };
}

function stopwatch(k) {
  const { rng, th, tags } = k;
  const s = new Scene(k);
  const size = rng.int(28, 72);
  const fig = figureStyle(rng, k.family);
  fig.tags.forEach((tag) => tags.add(tag));
  let display;
  if (k.negative) {
    display = s.timeText(`font-size:${size}px;${fig.css}`);
  } else {
    const time = clockTime(rng, { fraction: rng.weighted([[1, 45], [2, 45], [3, 10]]) });
    time.tags.forEach((tag) => tags.add(tag));
    const small = rng.chance(0.7);
    tags.add(small ? "layout:small-fraction" : "layout:even-fraction");
    const ratio = rng.float(0.35, 0.6);
    const inner = small
      ? `${escapeHtml(time.whole)}<span style="font-size:${ratio.toFixed(2)}em">${escapeHtml(time.fraction)}</span>`
      : escapeHtml(time.text);
    display = s.text(time.text, [time.text], `font-size:${size}px;${fig.css}`, inner);
  }
  const caption = s.text(rng.pick(["Stopwatch", "Elapsed", "Lap time", "Split", "Running"]), [],
    `font-size:${rng.int(10, 15)}px;color:${th.muted}`);
  const above = rng.chance(0.5);
  const buttons = ["Lap", "Reset", "Start", "Stop"].slice(0, rng.int(0, 3)).map((label) =>
    `<span style="padding:6px 14px;border-radius:16px;border:1px solid ${th.line};font-size:13px;margin-right:8px">` +
    `${s.text(label, []).html}</span>`).join("");
  const box = rng.chance(0.4)
    ? `border:1px solid ${th.line};border-radius:${rng.int(6, 20)}px;padding:${rng.int(10, 24)}px;` : "padding:10px;";
  const body = `<div style="display:inline-flex;flex-direction:column;` +
    `align-items:${rng.pick(["center", "flex-start"])};gap:${rng.int(2, 10)}px;${box}color:${th.fg}">` +
    `${above ? caption.html : ""}${display.html}${above ? "" : caption.html}` +
    `${buttons ? `<div style="margin-top:12px">${buttons}</div>` : ""}</div>`;
  tags.add(above ? "layout:caption-above" : "layout:caption-below");
  return { body, crops: [{ kind: "tight", ids: [display.id] }, { kind: "loose", ids: [display.id] },
    { kind: "with-label", ids: [caption.id, display.id] }] };
}

function lapList(k) {
  const { rng, th, tags } = k;
  const s = new Scene(k);
  const size = rng.int(11, 18);
  const fig = figureStyle(rng, k.family);
  fig.tags.forEach((tag) => tags.add(tag));
  const rows = rng.int(3, 7);
  const lapIds = [], totalIds = [], labelIds = [];
  const digits = rng.weighted([[1, 30], [2, 60], [3, 10]]);
  let html = "";
  for (let row = 0; row < rows; row++) {
    const label = s.text(`Lap ${rows - row}`, [], `color:${th.muted}`);
    const lap = s.timeText(fig.css, { fraction: digits });
    const total = s.timeText(fig.css, { fraction: digits });
    labelIds.push(label.id); lapIds.push(lap.id); totalIds.push(total.id);
    const highlight = row === 0 && rng.chance(0.3) ? `background:${th.panel};` : "";
    html += `<tr style="${highlight}"><td>${label.html}</td><td style="text-align:right">${lap.html}</td>` +
      `<td style="text-align:right">${total.html}</td></tr>`;
  }
  const rule = rng.chance(0.6) ? `td{border-bottom:1px solid ${th.line}}` : "";
  const body = `<style>#laps td{padding:${rng.int(3, 8)}px ${rng.int(12, 28)}px}${rule}</style>` +
    `<table id="laps" style="border-collapse:collapse;font-size:${size}px;color:${th.fg}">${html}</table>`;
  const a = rng.int(0, rows - 1), b = Math.min(rows - 1, a + rng.int(1, 3));
  return { body, crops: [{ kind: "tight", ids: [lapIds[a]] }, { kind: "loose", ids: [totalIds[a]] },
    { kind: "group", ids: [lapIds[a], totalIds[a]] }, { kind: "group", ids: [lapIds[a], lapIds[b]] },
    { kind: "with-label", ids: [labelIds[a], lapIds[a]] }] };
}

function timer(k) {
  const { rng, th, tags } = k;
  const s = new Scene(k);
  const size = rng.int(24, 80);
  const fig = figureStyle(rng, k.family);
  fig.tags.forEach((tag) => tags.add(tag));
  const time = s.timeText(`font-size:${size}px;line-height:1.1;${fig.css}`, { sign: rng.chance(0.1) });
  const captionSize = Math.max(9, Math.round(size / rng.float(2.5, 6)));
  const caption = s.text(k.negative ? rng.pick(NEG_CAPTIONS) : rng.pick(TIMER_CAPTIONS), [],
    `font-size:${captionSize}px;color:${th.muted};` +
    `${rng.chance(0.3) ? "text-transform:uppercase;letter-spacing:0.1em" : ""}`);
  const above = rng.chance(0.6);
  tags.add(above ? "layout:caption-above" : "layout:caption-below");
  const ring = rng.chance(0.3);
  let inner = `<div style="display:flex;flex-direction:column;align-items:center;gap:${rng.int(0, 8)}px">` +
    `${above ? caption.html : ""}${time.html}${above ? "" : caption.html}</div>`;
  if (ring) {
    tags.add("layout:ring");
    const diameter = Math.round(size * 4);
    const share = rng.float(0.1, 0.95);
    const circumference = Math.PI * (diameter - 12);
    const circle = `cx="${diameter / 2}" cy="${diameter / 2}" r="${diameter / 2 - 6}"`;
    inner = `<div style="position:relative;width:${diameter}px;height:${diameter}px;display:flex;align-items:center;` +
      `justify-content:center"><svg width="${diameter}" height="${diameter}" style="position:absolute;left:0;top:0">` +
      `<circle ${circle} fill="none" stroke="${th.line}" stroke-width="6"/><circle ${circle} fill="none" ` +
      `stroke="${th.accent === th.bg ? th.fg : th.accent}" stroke-width="6" ` +
      `stroke-dasharray="${(circumference * share).toFixed(1)} ${circumference.toFixed(1)}" ` +
      `transform="rotate(-90 ${diameter / 2} ${diameter / 2})"/></svg>${inner}</div>`;
  }
  const box = rng.chance(0.5)
    ? `border:${rng.int(1, 3)}px solid ${th.line};border-radius:${rng.int(4, 28)}px;background:${th.panel};` : "";
  const body = `<div style="display:inline-block;padding:${rng.int(12, 30)}px;${box}color:${th.fg}">${inner}</div>`;
  return { body, crops: [{ kind: "with-label", ids: [caption.id, time.id] },
    { kind: "with-label", ids: [caption.id, time.id] },
    { kind: "tight", ids: [time.id] }, { kind: "loose", ids: [time.id] }] };
}

function playlist(k) {
  const { rng, th, tags } = k;
  const s = new Scene(k);
  const size = rng.int(11, 16);
  const fig = figureStyle(rng, k.family);
  fig.tags.forEach((tag) => tags.add(tag));
  const rows = rng.int(4, 9);
  const durationIds = [], titleIds = [];
  const nowPlaying = rng.int(0, rows - 1);
  let html = "";
  for (let row = 0; row < rows; row++) {
    const title = s.text(rng.pick(TITLES), [], "");
    const artist = s.text(rng.pick(ARTISTS), [], `color:${th.muted};font-size:0.9em`);
    const duration = s.timeText(`color:${row === nowPlaying ? th.fg : th.muted};${fig.css}`);
    durationIds.push(duration.id); titleIds.push(title.id);
    const active = row === nowPlaying && rng.chance(0.6);
    html += `<div style="display:flex;align-items:center;gap:16px;padding:${rng.int(4, 9)}px 12px;` +
      `${active ? `background:${th.panel};border-radius:6px;` : ""}">` +
      `<span style="width:2em;color:${th.muted}">${active ? icon(rng, s.nextId("i"), "play", 0.9, tags) : ""}</span>` +
      `<div style="flex:1;display:flex;flex-direction:column">${title.html}${artist.html}</div>${duration.html}</div>`;
  }
  const body = `<div style="width:${rng.int(300, 520)}px;font-size:${size}px;color:${th.fg}">${html}</div>`;
  const a = rng.int(0, rows - 1), b = Math.min(rows - 1, a + rng.int(2, 5));
  return { body, crops: [{ kind: "tight", ids: [durationIds[a]] }, { kind: "loose", ids: [durationIds[a]] },
    { kind: "group", ids: [durationIds[a], durationIds[b]] }, { kind: "group", ids: [durationIds[a], durationIds[b]] },
    { kind: "with-label", ids: [titleIds[a], durationIds[a]] }] };
}

function videoOverlay(k) {
  const { rng, tags } = k;
  const s = new Scene(k);
  const size = rng.int(12, 22);
  const fig = figureStyle(rng, k.family);
  fig.tags.forEach((tag) => tags.add(tag));
  const width = rng.int(420, 720), height = Math.round(width * 9 / 16);
  const backdrop = rng.weighted([["gradient", 45], ["bar", 35], ["none", 20]]);
  tags.add("backdrop:" + backdrop);
  const colour = rng.pick(["#ffffff", "#ffffff", "#f1f1f1", "#ffeb3b"]);
  const shadow = backdrop === "none" || rng.chance(0.3) ? "text-shadow:0 0 3px #000,0 1px 2px #000;" : "";
  if (shadow) tags.add("effect:shadow");
  const elapsed = s.timeText(`${fig.css};${shadow}`);
  const other = s.timeText(`${fig.css};${shadow}`, { sign: rng.chance(0.4) });
  const separator = rng.chance(0.6);
  const playId = s.nextId("i");
  const bg = backdrop === "gradient"
    ? `background:linear-gradient(transparent,rgba(0,0,0,${rng.float(0.5, 0.85).toFixed(2)}));padding-top:40px;`
    : backdrop === "bar" ? `background:rgba(0,0,0,${rng.float(0.35, 0.7).toFixed(2)});` : "";
  const progress = '<div style="flex:1;height:3px;background:rgba(255,255,255,0.5)"></div>';
  const controls = `<div style="position:absolute;left:0;right:0;bottom:0;display:flex;align-items:center;gap:12px;` +
    `padding:8px 14px;${bg}color:${colour};font-size:${size}px">` +
    `${icon(rng, playId, rng.pick(["play", "pause"]), 1.2, tags)}${elapsed.html}` +
    `${separator ? s.text("/", [], "opacity:0.8").html : progress}` +
    `${other.html}</div>`;
  const body = `<div style="position:relative;width:${width}px;height:${height}px;overflow:hidden">` +
    `<canvas id="busy" width="${width}" height="${height}" data-seed="${rng.int(1, 2 ** 30)}" ` +
    `style="position:absolute;left:0;top:0"></canvas>${controls}</div>`;
  return { body, crops: [{ kind: "tight", ids: [elapsed.id] }, { kind: "loose", ids: [elapsed.id] },
    { kind: "loose", ids: [other.id] }, { kind: "group", ids: [elapsed.id, other.id] },
    { kind: "with-icon", ids: [playId, elapsed.id] }] };
}

function buttons(k) {
  const { rng, th, tags } = k;
  const s = new Scene(k);
  const size = rng.int(12, 20);
  const fig = figureStyle(rng, k.family);
  fig.tags.forEach((tag) => tags.add(tag));
  const count = rng.int(1, 4);
  const filled = rng.chance(0.5);
  const radius = rng.pick([4, 8, 999]);
  const ids = [], iconIds = [];
  let html = "";
  for (let i = 0; i < count; i++) {
    const time = s.timeText(fig.css);
    ids.push(time.id);
    const withIcon = rng.chance(0.5);
    const iconId = s.nextId("i");
    iconIds.push(withIcon ? iconId : null);
    html += `<span style="display:inline-flex;align-items:center;gap:${rng.int(5, 10)}px;` +
      `padding:${rng.int(5, 10)}px ${rng.int(10, 18)}px;` +
      `border-radius:${radius}px;border:${rng.int(1, 2)}px solid ${filled ? "transparent" : th.line};` +
      `background:${filled ? th.buttonBg : "transparent"};color:${filled ? th.buttonFg : th.fg};margin-right:10px">` +
      `${withIcon ? icon(rng, iconId, rng.pick(["play", "clock", "hourglass", "bell"]), 1.1, tags) : ""}` +
      `${time.html}</span>`;
  }
  tags.add(filled ? "layout:filled-button" : "layout:outlined-button");
  const body = `<div style="font-size:${size}px;padding:6px">${html}</div>`;
  const pick = rng.int(0, count - 1);
  const crops = [{ kind: "tight", ids: [ids[pick]] }, { kind: "loose", ids: [ids[pick]] }];
  if (iconIds[pick]) crops.push({ kind: "with-icon", ids: [iconIds[pick], ids[pick]] });
  if (count > 1) crops.push({ kind: "group", ids: [ids[0], ids[count - 1]] });
  return { body, crops };
}

function badge(k) {
  const { rng, th, tags } = k;
  const s = new Scene(k);
  const size = rng.int(18, 56);
  const colour = rng.pick(["#ffeb3b", "#ff5252", "#69f0ae", "#40c4ff", "#ffffff", "#ff9100", th.accent]);
  const shadow = rng.pick([`2px 2px 0 #000`, `0 0 6px ${colour}`, `1px 1px 3px rgba(0,0,0,0.8)`, `0 2px 0 #00000080`,
    `-1px -1px 0 #000,1px -1px 0 #000,-1px 1px 0 #000,1px 1px 0 #000`]);
  tags.add("effect:shadow");
  const bold = k.family.faces.has("700") || rng.chance(0.3);
  tags.add("weight:" + (bold ? "bold" : "regular"));
  const time = s.timeText(`font-size:${size}px;font-weight:${bold ? 700 : 400};color:${colour};text-shadow:${shadow}`,
    { sign: rng.chance(0.15), fraction: rng.chance(0.15) ? 1 : 0 });
  const cardBg = rng.pick(["#263238", "#1b1b2f", "#3e2723", "#0d47a1", "#004d40", "#37474f", th.bg]);
  const label = s.text(rng.pick(["ROUND 3", "BOSS", "Wave 12", "TIME", "Best", "Player 1"]), [],
    `font-size:${Math.max(9, Math.round(size / 3))}px;color:#dddddd;font-weight:700`);
  const iconId = s.nextId("i");
  const body = `<div style="display:inline-flex;align-items:center;gap:${rng.int(8, 16)}px;` +
    `padding:${rng.int(8, 20)}px ${rng.int(12, 24)}px;background:${cardBg};border-radius:${rng.int(0, 16)}px">` +
    `${rng.chance(0.4) ? icon(rng, iconId, "stopwatch", 1.3, tags, `color:${colour};font-size:${size}px`) : ""}` +
    `<div style="display:flex;flex-direction:column">${label.html}${time.html}</div></div>`;
  return { body, crops: [{ kind: "tight", ids: [time.id] }, { kind: "loose", ids: [time.id] },
    { kind: "with-label", ids: [label.id, time.id] }] };
}

function selection(k) {
  const { rng, th, tags } = k;
  const s = new Scene(k);
  const size = rng.int(12, 18);
  const fig = figureStyle(rng, k.family);
  fig.tags.forEach((tag) => tags.add(tag));
  const rows = rng.int(3, 6);
  const ids = [], titleIds = [];
  let html = "";
  for (let row = 0; row < rows; row++) {
    const title = s.text(`${row + 1}. ${rng.pick(TITLES)}`, [], "");
    const time = s.timeText(fig.css);
    ids.push(time.id); titleIds.push(title.id);
    html += `<div style="display:flex;justify-content:space-between;gap:40px;padding:4px 0">` +
      `${title.html}${time.html}</div>`;
  }
  const custom = rng.chance(0.6);
  const highlight = rng.pick(["#3390ff", "#b3d7ff", "#ffeb3b", "#264f78", "#ff4081"]);
  const css = custom
    ? `::selection{background:${highlight};color:${luminance(highlight) > 0.5 ? "#000000" : "#ffffff"}}` : "";
  tags.add(custom ? "selection:custom" : "selection:default");
  const pick = rng.int(0, rows - 1);
  const wholeRow = rng.chance(0.4);
  const body = `<style>${css}</style><div id="chapters" style="width:${rng.int(280, 440)}px;font-size:${size}px;` +
    `color:${th.fg}">${html}</div>`;
  const select = wholeRow ? [titleIds[pick], ids[pick]] : [ids[pick]];
  return { body, crops: [{ kind: "tight", ids: [ids[pick]] }, { kind: "loose", ids: [ids[pick]] },
    { kind: "with-label", ids: [titleIds[pick], ids[pick]] }], select };
}

function dataTable(k) {
  const { rng, th, tags } = k;
  const s = new Scene(k);
  const size = rng.int(11, 16);
  const fig = figureStyle(rng, k.family);
  fig.tags.forEach((tag) => tags.add(tag));
  const rows = rng.int(3, 7);
  const durIds = [], dateIds = [], nameIds = [];
  const align = rng.pick(["left", "right"]);
  let html = `<tr style="color:${th.muted};font-weight:700">${["Name", "Date", "Duration", "Size"].map((heading) =>
    `<td>${s.text(heading, [], "").html}</td>`).join("")}</tr>`;
  for (let row = 0; row < rows; row++) {
    const meeting = rng.pick(["Standup", "Interview", "Lecture", "Podcast", "Review", "Call"]);
    const name = s.text(`${meeting} ${rng.int(1, 40)}`, [], "");
    const date = s.text(nonClock(rng, "date").text, [], `color:${th.muted}`);
    const duration = s.timeText(fig.css);
    const sizeText = s.text(`${rng.int(1, 999)}.${rng.int(0, 9)} MB`, [], `color:${th.muted}`);
    durIds.push(duration.id); dateIds.push(date.id); nameIds.push(name.id);
    html += `<tr><td>${name.html}</td><td>${date.html}</td><td style="text-align:${align}">${duration.html}</td>` +
      `<td>${sizeText.html}</td></tr>`;
  }
  const body = `<style>#table td{padding:${rng.int(4, 9)}px ${rng.int(10, 20)}px;` +
    `border-bottom:1px solid ${th.line}}</style>` +
    `<table id="table" style="border-collapse:collapse;font-size:${size}px;color:${th.fg}">${html}</table>`;
  const a = rng.int(0, rows - 1), b = Math.min(rows - 1, a + rng.int(1, 4));
  return { body, crops: [{ kind: "tight", ids: [durIds[a]] }, { kind: "loose", ids: [durIds[a]] },
    { kind: "group", ids: [durIds[a], durIds[b]] }, { kind: "with-label", ids: [dateIds[a], durIds[a]] }] };
}

function iconClock(k) {
  const { rng, th, tags } = k;
  const s = new Scene(k);
  const size = rng.int(12, 40);
  const fig = figureStyle(rng, k.family);
  fig.tags.forEach((tag) => tags.add(tag));
  const name = rng.weighted([["pause", 35], ["clock", 30], ["play", 15], ["stopwatch", 10], ["hourglass", 10]]);
  // A small sign close before the time, as status bars and mini players draw it.
  const small = rng.chance(0.5);
  const gap = small ? rng.float(0.12, 0.3) : rng.float(0.3, 0.7);
  tags.add(small ? "layout:icon-close" : "layout:icon-apart");
  const iconId = s.nextId("i");
  const time = s.timeText(fig.css, { sign: rng.chance(0.15) });
  const iconSize = small ? rng.float(0.55, 0.8) : rng.float(0.9, 1.2);
  const body = `<div style="display:inline-flex;align-items:center;gap:${gap.toFixed(2)}em;padding:8px 12px;` +
    `font-size:${size}px;color:${th.fg};` +
    `${rng.chance(0.4) ? `background:${th.panel};border-radius:${rng.int(2, 12)}px;` : ""}">` +
    `${icon(rng, iconId, name, Number(iconSize.toFixed(2)), tags,
      rng.chance(0.3) ? `color:${th.accent === th.bg ? th.fg : th.accent}` : "")}${time.html}</div>`;
  return { body, crops: [{ kind: "with-icon", ids: [iconId, time.id] }, { kind: "with-icon", ids: [iconId, time.id] },
    { kind: "tight", ids: [time.id] }] };
}

export const PATTERNS = {
  "media-bar": [mediaBar, 14], stopwatch: [stopwatch, 10], "lap-list": [lapList, 8], timer: [timer, 12],
  playlist: [playlist, 10], "video-overlay": [videoOverlay, 10], button: [buttons, 8], badge: [badge, 6],
  selection: [selection, 6], table: [dataTable, 6], "icon-clock": [iconClock, 10],
};

/** The scene of one picture: pattern, HTML body and its crops, the tags it set. */
export function buildScene(rng, family, negative) {
  const tags = new Set();
  const th = theme(rng);
  tags.add("theme:" + th.name);
  const name = rng.weighted(Object.entries(PATTERNS).map(([key, [, weight]]) => [key, weight]));
  const negativeKind = negative ? nonClock(rng).kind : null;
  const scene = PATTERNS[name][0]({ rng, th, tags, family, negative, negativeKind });
  tags.add("pattern:" + name);
  return { ...scene, pattern: name, theme: th, tags };
}
