// The live drawing of a job's file: the server sends the file's features
// as the digitizer writes them (server-sent events from /events), and the
// page draws each one in map inches, true to scale, y up.
"use strict";

const KINDS = ["line", "contour", "well symbol", "point marker", "pen path"];
const ASCII_KINDS = KINDS.slice(0, 4);
const PLURALS = {
  "line": "lines",
  "contour": "contours",
  "well symbol": "well symbols",
  "point marker": "point markers",
  "pen path": "pen paths",
};
// Line widths in CSS pixels, whatever the zoom. Lines of one pixel are
// drawn several times faster than any wider ones.
const LINE_WIDTH = 1;
const NEWEST_WIDTH = 3.5;
const FIT_MARGIN = 0.05;
// The band along the canvas's foot where the scale bar stands on its
// backing (39 pixels high): the job fitted in sight keeps clear of it.
const SCALE_BAR_BAND = 40;
// How long one frame draws features before it lets the page go on: a
// large job fills in over a few frames instead of freezing the page; the
// clock is read after every batch of so many features.
const FRAME_BUDGET_MS = 40;
const FEATURES_PER_BATCH = 200;
// While the items of a large job come, a frame puts the whole layer on
// the canvas again, which costs more than drawing a few thousand
// features: the items ask for one only once this many wait.
const FEATURES_PER_LOADING_FRAME = 60000;
// Symbols and markers are drawn once for each zoom and then blended where
// they stand, up to this size in device pixels; larger ones are drawn for
// each place, as far as they are in sight.
const LARGEST_SPRITE = 512;
// A contour still without an elevation: dashed, long (CSS pixels).
const UNSET_DASH = [6, 3];
// How long after the last wheel turn or drag the map is drawn anew; till
// then the drawing already made is moved and scaled.
const SETTLE_MS = 150;

const canvas = document.getElementById("map");
const context = canvas.getContext("2d");
const statusLine = document.getElementById("status");
const messageLine = document.getElementById("message");
const pointerLine = document.getElementById("pointer");

const style = getComputedStyle(document.documentElement);
const colour = (name) => style.getPropertyValue("--" + name).trim();
const COLOURS = Object.fromEntries(KINDS.map((kind) => [kind, colour(kind.replace(" ", "-"))]));
const NEWEST_COLOUR = colour("newest");
const PAPER_COLOUR = colour("paper");
const INK_COLOUR = colour("ink");
// A colour "#rrggbb" as its channels, and as the opaque pixel of the
// cache's words (in the byte order of the machine).
const rgb = (hex) => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
const inkOf = (hex) => ({
  channels: rgb(hex),
  word: new Uint32Array(new Uint8ClampedArray([...rgb(hex), 255]).buffer)[0],
});
const INKS = Object.fromEntries(KINDS.map((kind) => [kind, inkOf(COLOURS[kind])]));
const PAPER_INK = inkOf(PAPER_COLOUR);

// What the page has been sent of the current drawing.
let drawing = null;
// The last status the server sent, and whether its stream is open.
let status = null;
let connected = false;
// The map's place on the canvas: a map point (x, y) in inches is at
// (left + scale * x, top - scale * y) in CSS pixels. While `following`, the
// whole job is kept in sight as it grows; wheel and drag stop that, Fit
// takes it up again.
const view = { scale: 50, left: 0, top: 0 };
let following = true;
let fitAsked = true;
let lastMove = -Infinity;
let frameAsked = false;
// How many times the map has been fitted to the drawing.
let fits = 0;
// What the page's other scripts (findings.js) take of every status, and
// draw over the map in CSS pixels after every frame.
const statusTakers = [];
const overlays = [];
// What the other scripts take of a click on the map (true when they took
// it, which then selects nothing), add to the pointer's readout, and say
// of the scale bar's unit (map units to the inch), and the events they
// take by name.
const clickTakers = [];
const pointerDescribers = [];
let scaleBarUnit = () => null;
const eventTakers = [];
let eventSource = null;

// The job's attributes as the server keeps them: the rows by feature
// number (from 1, in file order), the version the next write is based on.
const attributes = { version: 0, rows: new Map(), readOnly: false, notice: null };
// What the operator works on: the selected feature's index, the edit
// waiting for the server (kept, to retry, when a write fails), the last
// elevation and name given, for the next to step from, and what a write
// or a profile had to say.
const work = { selected: -1, pending: null, lastElevation: null, lastName: null, said: "", failed: false,
               profile: false, profileLine: null, profileDrag: null };
const SELECT_RADIUS = 6;

// The features drawn so far, in device pixels for one view: each frame
// draws only what it does not hold yet, and shows it with the newest
// feature on top. The page sets the pixels itself (`image`, a pixel a
// word in `words`), and puts those that changed (`dirty`) on the cache's
// canvas: the canvas's own paths and copies of a million features take
// seconds. `map` turns map inches into its device pixels, `pen` is the
// lines' width in them, `dash` the pattern of a contour without an
// elevation; `clipping` whether the feature being drawn crosses its
// edge.
const cache = { canvas: document.createElement("canvas"), view: null, current: false, upTo: 0,
                image: null, words: null, width: 0, height: 0, dirty: null, map: null, pen: 1, dash: null,
                clipping: true };
cache.context = cache.canvas.getContext("2d");
// The stamps' pixels for the cache as it was last started, by stamp: a
// drawing begun anew numbers its stamps anew, perhaps in the same view.
const sprites = new Map();

function newDrawing() {
  return {
    stamps: new Map(),
    // {kind, item, extent} in file order.
    features: [],
    // A plotter's pen path still down: the status draws it until the file
    // hands it on whole.
    stillDrawn: [],
    // When each feature first stood on the canvas (ms since 1970).
    shown: [],
    shownUpTo: 0,
    // Whether the drawing's place on the map is known, so that what comes
    // of it can be drawn as it comes: from the extent the server names as
    // the drawing starts over, or else from the status after its items.
    // Till then nothing is drawn, as each piece would move the map.
    placed: false,
    // Whether the items sent so far have all come: the status follows the
    // last of them.
    complete: false,
    // How many of the features are contours.
    contours: 0,
    extent: null,
    number: drawing ? drawing.number + 1 : 1,
  };
}

// ----- Shapes: what the server sends, in map inches.

// Adds `shape`, moved by (dx, dy), to the paths of a batch.
function addShape(paths, shape, dx, dy) {
  const into = shape.filled ? [paths.stroke, paths.fill] : [paths.stroke];
  for (const path of into) {
    if (shape.arc) {
      const [x, y, radius, start, end] = shape.arc;
      path.moveTo(x + dx + radius * Math.cos(start), y + dy + radius * Math.sin(start));
      // Counterclockwise on the map, y up: increasing angles in its inches.
      path.arc(x + dx, y + dy, radius, start, end, false);
    } else {
      const p = shape.points;
      path.moveTo(p[0] + dx, p[1] + dy);
      for (let i = 2; i < p.length; i += 2) path.lineTo(p[i] + dx, p[i + 1] + dy);
      // A path of one point still shows, as a dot.
      if (p.length === 2) path.lineTo(p[0] + dx, p[1] + dy);
      if (shape.closed) path.closePath();
    }
  }
}

function firstPoint(shape) {
  if (!shape.arc) return [shape.points[0], shape.points[1]];
  const [x, y, radius, start] = shape.arc;
  return [x + radius * Math.cos(start), y + radius * Math.sin(start)];
}

function shapesExtent(shapes) {
  const box = [Infinity, Infinity, -Infinity, -Infinity];
  for (const shape of shapes) {
    if (shape.arc) {
      const [x, y, radius] = shape.arc;
      box[0] = Math.min(box[0], x - radius);
      box[1] = Math.min(box[1], y - radius);
      box[2] = Math.max(box[2], x + radius);
      box[3] = Math.max(box[3], y + radius);
      continue;
    }
    const p = shape.points;
    for (let i = 0; i < p.length; i += 2) {
      box[0] = Math.min(box[0], p[i]);
      box[1] = Math.min(box[1], p[i + 1]);
      box[2] = Math.max(box[2], p[i]);
      box[3] = Math.max(box[3], p[i + 1]);
    }
  }
  return box;
}

// Widens the extent `box` to hold `extent`.
function widen(box, extent) {
  box[0] = Math.min(box[0], extent[0]);
  box[1] = Math.min(box[1], extent[1]);
  box[2] = Math.max(box[2], extent[2]);
  box[3] = Math.max(box[3], extent[3]);
}

function union(a, b) {
  const box = (a || b).slice();
  widen(box, b);
  return box;
}

// A feature as the page keeps it: a stamped one is placed where it stands.
function featureOf(item) {
  if (item.stamp === undefined) return { kind: item.kind, item, extent: shapesExtent(item.shapes) };
  const e = drawing.stamps.get(item.stamp).extent;
  const [x, y] = item.at;
  return { kind: item.kind, item, extent: [e[0] + x, e[1] + y, e[2] + x, e[3] + y] };
}

// The map point where a feature begins: the first point of its first
// shape.
function anchorOf(feature) {
  const item = feature.item;
  if (item.stamp === undefined) return firstPoint(item.shapes[0]);
  const anchor = drawing.stamps.get(item.stamp).anchor;
  return [anchor[0] + item.at[0], anchor[1] + item.at[1]];
}

// Adds the shapes of `feature` to the paths of a batch.
function addFeature(paths, feature) {
  const item = feature.item;
  if (item.stamp === undefined) {
    for (const shape of item.shapes) addShape(paths, shape, 0, 0);
  } else {
    for (const shape of drawing.stamps.get(item.stamp).item.shapes) addShape(paths, shape, item.at[0], item.at[1]);
  }
}

function takeItem(item) {
  if (item.kind === undefined) {
    drawing.stamps.set(item.stamp, { item, extent: shapesExtent(item.shapes), anchor: firstPoint(item.shapes[0]) });
    return;
  }
  const feature = featureOf(item);
  if (feature.kind === "contour") ++drawing.contours;
  if (drawing.extent) widen(drawing.extent, feature.extent);
  else drawing.extent = feature.extent.slice();
  drawing.features.push(feature);
}

// Every feature on the canvas: those the file handed on, then the one
// still drawn.
function allFeatures() {
  return drawing ? drawing.features.concat(drawing.stillDrawn) : [];
}

// How many features are on the canvas, and the last of them; without
// joining the lists, which a large job would pay for in every frame.
function featureCount() {
  return drawing ? drawing.features.length + drawing.stillDrawn.length : 0;
}

function newest() {
  if (!drawing) return null;
  const still = drawing.stillDrawn;
  return still.length > 0 ? still[still.length - 1] : drawing.features[drawing.features.length - 1] || null;
}

function extentOfAll() {
  return drawing.stillDrawn.reduce((extent, feature) => union(extent, feature.extent), drawing.extent);
}

// ----- Drawing on the canvas.

function askForFrame() {
  if (frameAsked) return;
  frameAsked = true;
  requestAnimationFrame(render);
}

// The map point under the canvas point (x, y), in CSS pixels.
function mapPointAt(x, y) {
  return [(x - view.left) / view.scale, (view.top - y) / view.scale];
}

function inSight(extent) {
  const [x0, y1] = mapPointAt(0, 0);
  const [x1, y0] = mapPointAt(canvas.clientWidth, canvas.clientHeight - SCALE_BAR_BAND);
  return extent[0] >= x0 && extent[1] >= y0 && extent[2] <= x1 && extent[3] <= y1;
}

function fit(e) {
  ++fits;
  const width = canvas.clientWidth;
  const height = Math.max(canvas.clientHeight - SCALE_BAR_BAND, 1);
  const spanX = Math.max(e[2] - e[0], 1e-3);
  const spanY = Math.max(e[3] - e[1], 1e-3);
  view.scale = (1 - 2 * FIT_MARGIN) * Math.min(width / spanX, height / spanY);
  view.left = width / 2 - view.scale * (e[0] + e[2]) / 2;
  view.top = height / 2 + view.scale * (e[1] + e[3]) / 2;
}

// The view as the cache holds it, in device pixels.
function viewKey(ratio) {
  return [view.scale, view.left, view.top, canvas.width, canvas.height, ratio].join(" ");
}

function strokePaths(target, paths, width, ink) {
  target.lineWidth = width / view.scale;
  target.strokeStyle = ink;
  target.fillStyle = ink;
  target.fill(paths.fill);
  target.stroke(paths.stroke);
}

function setMapTransform(target, ratio) {
  target.setTransform(ratio * view.scale, 0, 0, -ratio * view.scale, ratio * view.left, ratio * view.top);
  setJoins(target);
}

// Bevels stroke faster than round joins and look the same at this width;
// round caps show a contour of one point as a dot.
function setJoins(target) {
  target.lineJoin = "bevel";
  target.lineCap = "round";
}

// ----- The cache's pixels. Lines, contours and pen paths (paths of points)
// are set pixel by pixel, a pen of the lines' width along each segment,
// not antialiased; symbols and markers are drawn by the canvas, once a
// zoom, and their pixels blended in where they stand.

// Starts the cache over, empty, for the view as it stands.
function startCache(ratio) {
  const width = Math.max(canvas.width, 1);
  const height = Math.max(canvas.height, 1);
  if (!cache.image || cache.image.width !== width || cache.image.height !== height) {
    cache.canvas.width = width;
    cache.canvas.height = height;
    cache.image = new ImageData(width, height);
    cache.words = new Uint32Array(cache.image.data.buffer);
    cache.width = width;
    cache.height = height;
  }
  cache.words.fill(PAPER_INK.word);
  sprites.clear();
  cache.dirty = [0, 0, width, height];
  cache.map = [ratio * view.scale, ratio * view.left, ratio * view.top];
  cache.pen = Math.max(1, Math.round(ratio * LINE_WIDTH));
  cache.dash = UNSET_DASH.map((length) => length * ratio);
  cache.upTo = 0;
}

// Sets the pixels of a pen wider than one about the pixel (x, y), those
// on the cache.
function plotPen(x, y, word) {
  const { width, height, pen } = cache;
  const from = Math.floor((pen - 1) / 2);
  for (let py = Math.max(y - from, 0); py < Math.min(y - from + pen, height); py++) {
    for (let px = Math.max(x - from, 0); px < Math.min(x - from + pen, width); px++) {
      cache.words[py * width + px] = word;
    }
  }
}

function within(v, size) {
  return Math.min(Math.max(Math.floor(v), 0), size - 1);
}

// Sets the pixels of the segment from (x0, y0) to (x1, y1), in device
// pixels, one that lies on the cache: each pixel it passes through, one
// a step along its longer side.
function plotOnCache(x0, y0, x1, y1, word) {
  const { width, height, words, pen } = cache;
  let x = within(x0, width);
  let y = within(y0, height);
  const xEnd = within(x1, width);
  const yEnd = within(y1, height);
  const stepX = xEnd >= x ? 1 : -1;
  const stepY = yEnd >= y ? 1 : -1;
  const dx = Math.abs(xEnd - x);
  const dy = -Math.abs(yEnd - y);
  let error = dx + dy;
  for (;;) {
    if (pen === 1) words[y * width + x] = word;
    else plotPen(x, y, word);
    if (x === xEnd && y === yEnd) return;
    const twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      x += stepX;
    }
    if (twice <= dx) {
      error += dx;
      y += stepY;
    }
  }
}

// What of the segment from (x0, y0) along (dx, dy) lies on the cache:
// from `clip.from` to `clip.to` of its length; false for nothing. Liang
// and Barsky's: the segment's parameter where it meets each edge.
const clip = { from: 0, to: 1 };
function clipToCache(x0, y0, dx, dy) {
  clip.from = 0;
  clip.to = 1;
  return !cache.clipping || keepWithin(-dx, x0) && keepWithin(dx, cache.width - x0) && keepWithin(-dy, y0) &&
    keepWithin(dy, cache.height - y0);
}

// Narrows the clip to the side of one edge: `p` the segment's run across
// it, `q` how far inside it the segment starts.
function keepWithin(p, q) {
  if (p === 0) return q >= 0;
  const r = q / p;
  if (p < 0) {
    if (r > clip.to) return false;
    clip.from = Math.max(clip.from, r);
  } else {
    if (r < clip.from) return false;
    clip.to = Math.min(clip.to, r);
  }
  return true;
}

function plotSegment(x0, y0, x1, y1, word) {
  const dx = x1 - x0;
  const dy = y1 - y0;
  if (!clipToCache(x0, y0, dx, dy)) return;
  plotOnCache(x0 + clip.from * dx, y0 + clip.from * dy, x0 + clip.to * dx, y0 + clip.to * dy, word);
}

// The dashes of the segment from (x0, y0) to (x1, y1) that lie on the
// cache, the pattern begun `along` pixels before its start; where in the
// pattern its end lies.
function plotDashed(x0, y0, x1, y1, word, dash, along) {
  const dx = x1 - x0;
  const dy = y1 - y0;
  // Math.hypot is some ten times slower.
  const length = Math.sqrt(dx * dx + dy * dy);
  const period = dash[0] + dash[1];
  if (length > 0 && clipToCache(x0, y0, dx, dy)) {
    const first = clip.from * length;
    const last = clip.to * length;
    // Each dash with its round caps, as the canvas strokes it.
    const cap = cache.pen / 2;
    for (let from = first; from < last;) {
      const phase = (along + from) % period;
      const next = from + (phase < dash[0] ? dash[0] : period) - phase;
      if (phase < dash[0]) {
        const start = Math.max(from - cap, first) / length;
        const end = Math.min(next + cap, last) / length;
        plotOnCache(x0 + dx * start, y0 + dy * start, x0 + dx * end, y0 + dy * end, word);
      }
      from = next;
    }
  }
  return (along + length) % period;
}

// Sets the pixels of a path of points, dashed by `dash` (device pixels,
// the pattern begun anew at its start) unless it is null.
function plotPath(shape, word, dash) {
  const [scale, left, top] = cache.map;
  const p = shape.points;
  let x0 = left + scale * p[0];
  let y0 = top - scale * p[1];
  // A path of one point still shows, as a dot.
  if (p.length === 2) plotSegment(x0, y0, x0, y0, word);
  let along = 0;
  const ends = shape.closed ? p.length + 2 : p.length;
  for (let i = 2; i < ends; i += 2) {
    const x1 = left + scale * p[i % p.length];
    const y1 = top - scale * p[(i + 1) % p.length];
    if (dash) along = plotDashed(x0, y0, x1, y1, word, dash, along);
    else plotSegment(x0, y0, x1, y1, word);
    x0 = x1;
    y0 = y1;
  }
}

// What the canvas covers of a box `width` by `height` device pixels when
// it draws `shapes` in the lines' width, their origin at (x, y) in the
// box: the places of the pixels it touches, in the box and as offsets
// among the cache's words, and how much of each.
const scratch = document.createElement("canvas");
function coverOf(shapes, x, y, width, height) {
  scratch.width = width;
  scratch.height = height;
  const target = scratch.getContext("2d", { willReadFrequently: true });
  const scale = cache.map[0];
  target.setTransform(scale, 0, 0, -scale, x, y);
  setJoins(target);
  const paths = { stroke: new Path2D(), fill: new Path2D() };
  for (const shape of shapes) addShape(paths, shape, 0, 0);
  strokePaths(target, paths, LINE_WIDTH, INK_COLOUR);
  const pixels = target.getImageData(0, 0, width, height).data;
  const places = [];
  const alphas = [];
  for (let i = 3; i < pixels.length; i += 4) {
    if (pixels[i] === 0) continue;
    places.push((i - 3) / 4);
    alphas.push(pixels[i]);
  }
  const xs = Int32Array.from(places, (at) => at % width);
  const ys = Int32Array.from(places, (at) => Math.floor(at / width));
  return { width, height, xs, ys, offsets: ys.map((y, i) => y * cache.width + xs[i]), alphas: Uint8Array.from(alphas) };
}

// Blends `ink` into the cache by a cover, its box's corner at (left, top).
function blendCover(cover, left, top, ink) {
  const { width, height, words } = cache;
  const data = cache.image.data;
  const [r, g, b] = ink.channels;
  const { xs, ys, offsets, alphas } = cover;
  const inside = left >= 0 && top >= 0 && left + cover.width <= width && top + cover.height <= height;
  const corner = top * width + left;
  for (let i = 0; i < alphas.length; i++) {
    let at = corner + offsets[i];
    if (!inside) {
      const x = left + xs[i];
      const y = top + ys[i];
      if (x < 0 || y < 0 || x >= width || y >= height) continue;
      at = y * width + x;
    }
    const alpha = alphas[i];
    if (alpha === 255) {
      words[at] = ink.word;
      continue;
    }
    const k = 4 * at;
    const a = alpha / 255;
    data[k] += (r - data[k]) * a;
    data[k + 1] += (g - data[k + 1]) * a;
    data[k + 2] += (b - data[k + 2]) * a;
  }
}

// The stamp's cover at the cache's scale, with where its origin lies in
// it; null when it would be too large to keep.
function spriteOf(stampId) {
  if (sprites.has(stampId)) return sprites.get(stampId);
  const stamp = drawing.stamps.get(stampId);
  const scale = cache.map[0];
  const e = stamp.extent;
  const pad = cache.pen + 1;
  const width = Math.ceil((e[2] - e[0]) * scale) + 2 * pad;
  const height = Math.ceil((e[3] - e[1]) * scale) + 2 * pad;
  let sprite = null;
  if (width <= LARGEST_SPRITE && height <= LARGEST_SPRITE) {
    const x = pad - e[0] * scale;
    const y = pad + e[3] * scale;
    sprite = { x, y, cover: coverOf(stamp.item.shapes, x, y, width, height) };
  }
  sprites.set(stampId, sprite);
  return sprite;
}

// Draws a symbol or marker into the cache: from its stamp's sprite, or
// else as much of it as is in sight.
function stampIntoCache(feature) {
  const item = feature.item;
  const ink = INKS[feature.kind];
  const [scale, left, top] = cache.map;
  const x = left + scale * item.at[0];
  const y = top - scale * item.at[1];
  const sprite = spriteOf(item.stamp);
  if (sprite) {
    blendCover(sprite.cover, Math.round(x - sprite.x), Math.round(y - sprite.y), ink);
    return;
  }
  const e = feature.extent;
  const pad = cache.pen + 1;
  const x0 = Math.max(Math.floor(left + scale * e[0]) - pad, 0);
  const y0 = Math.max(Math.floor(top - scale * e[3]) - pad, 0);
  const x1 = Math.min(Math.ceil(left + scale * e[2]) + pad, cache.width);
  const y1 = Math.min(Math.ceil(top - scale * e[1]) + pad, cache.height);
  if (x1 <= x0 || y1 <= y0) return;
  blendCover(coverOf(drawing.stamps.get(item.stamp).item.shapes, x - x0, y - y0, x1 - x0, y1 - y0), x0, y0, ink);
}

function overlaps(a, b) {
  return a[0] <= b[2] && a[2] >= b[0] && a[1] <= b[3] && a[3] >= b[1];
}

// The map's rectangle on the canvas, with room for the lines' width.
function sightExtent() {
  const room = LINE_WIDTH;
  const [x0, y1] = mapPointAt(-room, -room);
  const [x1, y0] = mapPointAt(canvas.clientWidth + room, canvas.clientHeight + room);
  return [x0, y0, x1, y1];
}

// Widens the cache's dirty rectangle to hold a feature's extent, and
// says whether the feature crosses the cache's edge.
function dirtyWith(extent) {
  const [scale, left, top] = cache.map;
  // Room for the pen, and for a stamp's cover placed to the pixel.
  const pad = cache.pen + 2;
  const x0 = Math.floor(left + scale * extent[0]) - pad;
  const y0 = Math.floor(top - scale * extent[3]) - pad;
  const x1 = Math.ceil(left + scale * extent[2]) + pad;
  const y1 = Math.ceil(top - scale * extent[1]) + pad;
  if (!cache.dirty) cache.dirty = [x0, y0, x1, y1];
  widen(cache.dirty, [x0, y0, x1, y1]);
  cache.clipping = x0 < 0 || y0 < 0 || x1 > cache.width || y1 > cache.height;
}

// Draws into the cache what it does not hold yet, in file order, for as
// long as the frame allows, and puts what changed on its canvas. What
// lies outside the canvas is left out.
function fillCache() {
  const started = performance.now();
  const features = drawing.features;
  const sight = sightExtent();
  while (cache.upTo < features.length && performance.now() - started < FRAME_BUDGET_MS) {
    const end = Math.min(features.length, cache.upTo + FEATURES_PER_BATCH);
    for (let i = cache.upTo; i < end; i++) {
      const feature = features[i];
      const row = rowOf(i);
      if (!overlaps(feature.extent, sight) || row.withdrawn) continue;
      dirtyWith(feature.extent);
      if (feature.item.stamp !== undefined) {
        stampIntoCache(feature);
        continue;
      }
      const dash = feature.kind === "contour" && row.elevation === null ? cache.dash : null;
      for (const shape of feature.item.shapes) plotPath(shape, INKS[feature.kind].word, dash);
    }
    cache.upTo = end;
  }
  if (!cache.dirty) return;
  const [x0, y0, x1, y1] = cache.dirty;
  cache.context.putImageData(cache.image, 0, 0, x0, y0, x1 - x0, y1 - y0);
  cache.dirty = null;
}

function render() {
  frameAsked = false;
  const ratio = window.devicePixelRatio || 1;
  const width = canvas.clientWidth;
  const height = canvas.clientHeight;
  if (canvas.width !== Math.round(width * ratio) || canvas.height !== Math.round(height * ratio)) {
    canvas.width = Math.round(width * ratio);
    canvas.height = Math.round(height * ratio);
  }
  const extent = drawing && extentOfAll();
  if (extent && (fitAsked || (following && !inSight(extent)))) {
    fit(extent);
    fitAsked = false;
  }
  const moving = performance.now() - lastMove < SETTLE_MS;
  const key = viewKey(ratio);
  context.setTransform(1, 0, 0, 1, 0, 0);
  context.fillStyle = PAPER_COLOUR;
  context.fillRect(0, 0, canvas.width, canvas.height);
  if (!drawing || !drawing.placed) return;
  if (cache.view !== key && !moving) {
    // Drawn anew for this view, filling in over the next frames.
    startCache(ratio);
    cache.view = key;
    cache.viewed = { ...view };
  }
  cache.current = cache.view === key;
  if (cache.current) {
    fillCache();
    context.drawImage(cache.canvas, 0, 0);
  } else {
    // While the map moves, the drawing made for the view before moves
    // along with it.
    const scale = view.scale / cache.viewed.scale;
    context.setTransform(scale, 0, 0, scale, ratio * (view.left - scale * cache.viewed.left),
                         ratio * (view.top - scale * cache.viewed.top));
    context.drawImage(cache.canvas, 0, 0);
    setTimeout(askForFrame, SETTLE_MS);
  }
  const newestFeature = newest();
  drawAttributes(ratio);
  if (newestFeature) {
    setMapTransform(context, ratio);
    context.lineJoin = "round";
    const paths = { stroke: new Path2D(), fill: new Path2D() };
    addFeature(paths, newestFeature);
    strokePaths(context, paths, NEWEST_WIDTH, NEWEST_COLOUR);
  }
  drawSelection(ratio);
  // What stands on the canvas now: what the cache holds, and the newest.
  const now = performance.timeOrigin + performance.now();
  const upTo = cache.view === key ? cache.upTo : 0;
  for (; drawing.shownUpTo < upTo; drawing.shownUpTo++) {
    if (drawing.shown[drawing.shownUpTo] === undefined) drawing.shown[drawing.shownUpTo] = now;
  }
  const count = featureCount();
  if (count > 0 && drawing.shown[count - 1] === undefined) drawing.shown[count - 1] = now;
  context.setTransform(ratio, 0, 0, ratio, 0, 0);
  for (const overlay of overlays) overlay(context);
  drawScaleBar(height);
  if (cache.upTo < drawing.features.length) askForFrame();
}

// ----- What was entered, drawn over the features.

const NO_ROW = { elevation: null, name: "", withdrawn: false };

function rowOf(index) {
  return attributes.rows.get(index + 1) || NO_ROW;
}

// Where a label goes: a contour's or line's middle vertex, beside a point.
function labelPlace(feature) {
  const item = feature.item;
  if (item.stamp !== undefined) return [feature.extent[2], (feature.extent[1] + feature.extent[3]) / 2];
  const points = item.shapes[0].points || firstPoint(item.shapes[0]);
  const middle = 2 * Math.floor(points.length / 4);
  return [points[middle], points[middle + 1]];
}

// Withdrawn features faint and dashed; elevations along their contours and
// names beside their points.
function drawAttributes(ratio) {
  if (!drawing || attributes.rows.size === 0) return;
  const sight = sightExtent();
  const labels = [];
  for (const [feature, row] of attributes.rows) {
    const shown = drawing.features[feature - 1];
    if (!shown || !overlaps(shown.extent, sight)) continue;
    if (row.withdrawn) {
      setMapTransform(context, ratio);
      const paths = { stroke: new Path2D(), fill: new Path2D() };
      addFeature(paths, shown);
      context.globalAlpha = 0.35;
      context.setLineDash([2 / view.scale, 3 / view.scale]);
      strokePaths(context, { stroke: paths.stroke, fill: new Path2D() }, LINE_WIDTH, COLOURS[shown.kind]);
      context.setLineDash([]);
      context.globalAlpha = 1;
    }
    const text = row.elevation !== null ? String(row.elevation) : row.name;
    if (text) labels.push([screenPoint(...labelPlace(shown)), text, shown.kind, row.withdrawn]);
  }
  context.setTransform(ratio, 0, 0, ratio, 0, 0);
  context.font = "11px system-ui, sans-serif";
  context.textBaseline = "middle";
  for (const [[x, y], text, kind, withdrawn] of labels) {
    const point = kind === "well symbol" || kind === "point marker";
    context.textAlign = point ? "left" : "center";
    context.globalAlpha = withdrawn ? 0.35 : 1;
    context.lineWidth = 3;
    context.strokeStyle = PAPER_COLOUR;
    context.strokeText(text, point ? x + 4 : x, y);
    context.fillStyle = COLOURS[kind];
    context.fillText(text, point ? x + 4 : x, y);
  }
  context.globalAlpha = 1;
}

function drawSelection(ratio) {
  setMapTransform(context, ratio);
  const selected = drawing.features[work.selected];
  if (selected) {
    const paths = { stroke: new Path2D(), fill: new Path2D() };
    addFeature(paths, selected);
    context.globalAlpha = 0.5;
    strokePaths(context, { stroke: paths.stroke, fill: new Path2D() }, NEWEST_WIDTH + 3, colour("selected"));
    context.globalAlpha = 1;
  }
  const line = work.profileLine;
  if (line) {
    context.lineWidth = 1.5 / view.scale;
    context.strokeStyle = colour("selected");
    context.setLineDash([4 / view.scale, 2 / view.scale]);
    context.beginPath();
    context.moveTo(line[0], line[1]);
    context.lineTo(line[2], line[3]);
    context.stroke();
    context.setLineDash([]);
  }
}

// A bar of 1, 2 or 5 times a power of ten inches, about a tenth of the
// canvas long, in its lower left corner, on a backing of paper that keeps
// the bar and its label legible over the features. Where the backing
// stands, in CSS pixels, for tests.
let scaleBarBacking = null;
function drawScaleBar(height) {
  // In the map's unit once the map is placed, else in inches.
  const unit = scaleBarUnit() || { name: "in", perInch: 1 };
  const wanted = Math.max(canvas.clientWidth / 8, 60) / view.scale * unit.perInch;
  const decade = Math.pow(10, Math.floor(Math.log10(wanted)));
  const units = [5, 2, 1].map((step) => step * decade).find((length) => length <= wanted);
  const length = units / unit.perInch * view.scale;
  const x = 16;
  const y = height - 16;
  const label = Number(units.toPrecision(6)) + " " + unit.name;
  context.font = "12px system-ui, sans-serif";
  const labelWidth = context.measureText(label).width;
  const pad = 5;
  const left = Math.min(x, x + (length - labelWidth) / 2) - pad;
  const right = Math.max(x + length, x + (length + labelWidth) / 2) + pad;
  const top = y - 6 - 12 - pad;
  scaleBarBacking = { x: left, y: top, width: right - left, height: y + pad - top };
  context.fillStyle = colour("scale-backing");
  context.fillRect(left, top, right - left, y + pad - top);
  context.strokeStyle = INK_COLOUR;
  context.fillStyle = INK_COLOUR;
  context.lineWidth = 1.5;
  context.beginPath();
  context.moveTo(x, y - 5);
  context.lineTo(x, y);
  context.lineTo(x + length, y);
  context.lineTo(x + length, y - 5);
  context.stroke();
  context.textAlign = "center";
  context.fillText(label, x + length / 2, y - 6);
}

// ----- The status line.

function plural(count, kind) {
  return count + " " + (count === 1 ? kind : PLURALS[kind]);
}

function timeText(milliseconds) {
  const time = new Date(milliseconds);
  const two = (n) => String(n).padStart(2, "0");
  const clock = two(time.getHours()) + ":" + two(time.getMinutes()) + ":" + two(time.getSeconds());
  if (time.toDateString() === new Date().toDateString()) return clock;
  return time.getFullYear() + "-" + two(time.getMonth() + 1) + "-" + two(time.getDate()) + " " + clock;
}

function statusText() {
  if (!status) return connected ? "Waiting for the file's news\u2026" : "Connecting to carvelin-view\u2026";
  const parts = [];
  if (!status.directory) {
    parts.push("The directory of " + status.file + " has gone (removed or renamed): " +
      "the last drawing stays until it comes back");
  } else if (!status.present) {
    parts.push(status.modified === null
      ? status.file + ": no such file yet, waiting for it"
      : status.file + " has gone (renamed or removed): the last drawing stays until the file comes back");
  } else if (status.language === null) {
    parts.push(status.file + ": no record yet");
  } else {
    const kinds = status.language === "ASCII graphics" ? ASCII_KINDS : ["pen path"];
    parts.push(status.file + ", " + status.language + ": " +
      kinds.map((kind) => plural(status.counts[kind], kind)).join(", "));
    parts.push(status.ended ? "ended (its end record is written)" : "still being written");
    if (drawing && status.counts.contour > 0) {
      // Counted from the rows, fewer than the features of a large job.
      let without = drawing.contours;
      for (const [feature, row] of attributes.rows) {
        const shown = drawing.features[feature - 1];
        if (shown && shown.kind === "contour" && (row.elevation !== null || row.withdrawn)) --without;
      }
      parts.push(without + " of " + plural(status.counts.contour, "contour") + " without an elevation");
    }
  }
  if (status.modified !== null) parts.push("last change " + timeText(status.modified));
  if (!connected) parts.push("the connection to carvelin-view is lost, trying again");
  return parts.join("; ");
}

function showStatus() {
  statusLine.textContent = statusText();
  const lines = [status && status.error, attributes.notice, work.said].filter((line) => line);
  messageLine.hidden = lines.length === 0;
  messageLine.textContent = lines.join("\n");
  const ascii = !status || status.language !== "HPGL" && status.language !== "DMPL";
  const plotter = !status || status.language !== "ASCII graphics";
  for (const kind of KINDS) {
    document.querySelector("#legend ." + kind.replace(" ", "-")).hidden =
      kind === "pen path" ? !plotter : !ascii;
  }
  document.title = status ? status.file + " \u2013 carvelin-view" : "carvelin-view";
}

// ----- The server's events.

// Every request carries the token of the address the view printed.
const token = new URLSearchParams(location.search).get("token") || "";

function withToken(path) {
  return path + "?token=" + encodeURIComponent(token);
}

function listen() {
  const events = new EventSource(withToken("/events"));
  eventSource = events;
  for (const [name, take] of eventTakers) events.addEventListener(name, (event) => take(JSON.parse(event.data)));
  events.addEventListener("open", () => {
    connected = true;
    showStatus();
  });
  events.addEventListener("error", () => {
    connected = false;
    showStatus();
  });
  events.addEventListener("restart", (event) => {
    const { extent } = JSON.parse(event.data);
    drawing = newDrawing();
    if (extent) {
      drawing.extent = extent;
      drawing.placed = true;
    }
    following = true;
    fitAsked = true;
    cache.view = null;
    askForFrame();
  });
  events.addEventListener("items", (event) => {
    for (const item of JSON.parse(event.data)) takeItem(item);
    if (drawing.complete || drawing.features.length - cache.upTo >= FEATURES_PER_LOADING_FRAME) askForFrame();
  });
  events.addEventListener("attributes", (event) => takeAttributes(JSON.parse(event.data)));
  events.addEventListener("status", (event) => {
    status = JSON.parse(event.data);
    if (drawing) {
      drawing.placed = true;
      drawing.complete = true;
      drawing.stillDrawn = status.drawing.map(featureOf);
    }
    showStatus();
    for (const take of statusTakers) take(status);
    askForFrame();
  });
}

// ----- The attributes: what the server says, and the writes.

// What a feature's attributes make of it in the cache: left out when
// withdrawn, dashed while a contour has no elevation.
function lookInCache(index) {
  const row = rowOf(index);
  if (row.withdrawn) return "left out";
  return drawing && drawing.features[index] && drawing.features[index].kind === "contour" && row.elevation === null
    ? "dashed" : "drawn";
}

function takeAttributes(news) {
  // The features whose look may change, and how they look before.
  const touched = news.rows.map((row) => row.feature - 1);
  if (news.whole) {
    for (const feature of attributes.rows.keys()) touched.push(feature - 1);
  }
  const before = touched.map(lookInCache);
  if (news.whole) attributes.rows.clear();
  for (const row of news.rows) {
    if (row.elevation === null && row.name === "" && !row.withdrawn) attributes.rows.delete(row.feature);
    else attributes.rows.set(row.feature, row);
  }
  attributes.version = news.version;
  attributes.readOnly = news.readOnly;
  attributes.notice = news.notice;
  attributes.at = performance.timeOrigin + performance.now();
  // The cache is drawn anew only when it would not look the same.
  if (touched.some((index, k) => lookInCache(index) !== before[k])) cache.view = null;
  showStatus();
  askForFrame();
}

// Sends a write, and gives its answer (null when it was refused); what it
// changed comes back as an event. A refusal stays on the page in red, and
// the panel stays open with the edit, for Enter to send again.
async function write(path, body) {
  work.pending = { path, body };
  let written = null;
  try {
    const answer = await fetch(withToken(path), {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ version: attributes.version, ...body }),
    });
    if (!answer.ok) throw new Error((await answer.text()).trim() || "the write failed (" + answer.status + ")");
    written = await answer.json();
    work.pending = null;
    work.failed = false;
    work.said = "";
  } catch (error) {
    work.failed = true;
    work.said = error.message + " (not saved: Enter in the panel tries again)";
  }
  showStatus();
  messageLine.classList.toggle("failed", work.failed);
  return written;
}

// ----- Selecting a feature and typing its elevation or name.

function distanceToSegment(px, py, x0, y0, x1, y1) {
  const dx = x1 - x0;
  const dy = y1 - y0;
  const length = dx * dx + dy * dy;
  const t = length === 0 ? 0 : Math.max(0, Math.min(1, ((px - x0) * dx + (py - y0) * dy) / length));
  return Math.hypot(px - x0 - t * dx, py - y0 - t * dy);
}

// How far the map point is from a feature, in inches: from its lines, or
// from the box of a symbol.
function distanceTo(feature, x, y) {
  const item = feature.item;
  if (item.stamp !== undefined) {
    const e = feature.extent;
    return Math.hypot(Math.max(e[0] - x, 0, x - e[2]), Math.max(e[1] - y, 0, y - e[3]));
  }
  let nearest = Infinity;
  for (const shape of item.shapes) {
    const p = shape.points;
    if (!p) {
      const [cx, cy, radius] = shape.arc;
      nearest = Math.min(nearest, Math.abs(Math.hypot(x - cx, y - cy) - radius));
      continue;
    }
    if (p.length === 2) nearest = Math.min(nearest, Math.hypot(x - p[0], y - p[1]));
    for (let i = 2; i < p.length; i += 2) {
      nearest = Math.min(nearest, distanceToSegment(x, y, p[i - 2], p[i - 1], p[i], p[i + 1]));
    }
  }
  return nearest;
}

// The feature nearest the canvas point, within a few pixels; -1 for none.
function featureAt(sx, sy) {
  if (!drawing) return -1;
  const [x, y] = mapPointAt(sx, sy);
  const reach = SELECT_RADIUS / view.scale;
  let best = -1;
  let bestDistance = reach;
  drawing.features.forEach((feature, index) => {
    const e = feature.extent;
    if (x < e[0] - reach || x > e[2] + reach || y < e[1] - reach || y > e[3] + reach) return;
    const distance = distanceTo(feature, x, y);
    if (distance <= bestDistance) {
      best = index;
      bestDistance = distance;
    }
  });
  return best;
}

const panel = document.getElementById("panel");
const panelTitle = document.getElementById("panel-title");
const panelValue = document.getElementById("panel-value");
const panelIntervalLabel = document.getElementById("panel-interval-label");
const panelInterval = document.getElementById("panel-interval");
const intervalInput = document.getElementById("interval");
const directionInput = document.getElementById("direction");
const profileButton = document.getElementById("profile");

function takesAName(kind) {
  return kind === "well symbol" || kind === "point marker";
}

function step() {
  const interval = Number(intervalInput.value) || 0;
  return directionInput.value === "up" ? interval : -interval;
}

// A name that ends in a number, with the number plus one ("MW-9" gives
// "MW-10", "B007" gives "B008").
function nextName(name) {
  const match = /^(.*?)(\d+)$/.exec(name || "");
  if (!match) return name || "";
  const next = String(Number(match[2]) + 1);
  return match[1] + next.padStart(match[2].length, "0");
}

// What the panel offers the feature: what it has, else the next step from
// the last one given.
function offerFor(index) {
  const kind = drawing.features[index].kind;
  const row = rowOf(index);
  if (takesAName(kind)) return row.name || nextName(work.lastName);
  if (row.elevation !== null) return String(row.elevation);
  if (kind === "contour" && work.lastElevation !== null) return String(Number((work.lastElevation + step()).toPrecision(9)));
  return "";
}

function select(index) {
  work.selected = index;
  work.profileLine = null;
  work.pending = null;
  if (index < 0) {
    panel.hidden = true;
    canvas.focus();
  } else {
    const kind = drawing.features[index].kind;
    panelTitle.textContent = "Feature " + (index + 1) + ", " + kind + (takesAName(kind) ? ": name" : ": elevation");
    panelIntervalLabel.hidden = true;
    panelValue.value = offerFor(index);
    document.getElementById("withdraw").textContent = rowOf(index).withdrawn ? "Restore" : "Withdraw";
    panel.hidden = false;
    panelValue.focus();
    panelValue.select();
  }
  askForFrame();
}

// The panel's value as an edit of the selected feature, or a line that
// says what is wrong with it.
function editOf(index, text) {
  const kind = drawing.features[index].kind;
  if (takesAName(kind)) {
    if (/[\u0000-\u001f\u007f]/.test(text)) return "a name has no control characters";
    if (new TextEncoder().encode(text).length > 255) return "a name is 255 bytes at most";
    return { feature: index + 1, name: text };
  }
  if (text.trim() === "") return { feature: index + 1, elevation: null };
  const elevation = Number(text);
  if (!Number.isFinite(elevation)) return "the elevation \u201c" + text + "\u201d is not a finite number";
  return { feature: index + 1, elevation };
}

// The edit as the panel has it now: the one that failed, or what the
// operator made of it since.
async function applyPanel() {
  if (work.profileLine) return applyProfile();
  const index = work.selected;
  if (index < 0) return false;
  const edit = editOf(index, panelValue.value);
  if (typeof edit === "string") {
    work.said = edit;
    work.failed = true;
    showStatus();
    messageLine.classList.add("failed");
    return false;
  }
  const done = await write("/attributes", { set: [edit] });
  if (done) {
    if (edit.elevation !== undefined && edit.elevation !== null) work.lastElevation = edit.elevation;
    if (edit.name) work.lastName = edit.name;
    select(-1);
  }
  return done;
}

async function toggleWithdrawn() {
  const index = work.selected;
  if (index < 0) return false;
  const done = await write("/attributes", { set: [{ feature: index + 1, withdrawn: !rowOf(index).withdrawn }] });
  if (done) select(-1);
  return done;
}

panelValue.addEventListener("keydown", (event) => {
  if (event.key === "Enter") {
    event.preventDefault();
    applyPanel();
  } else if (event.key === "Escape") {
    event.preventDefault();
    select(-1);
  }
});
panelInterval.addEventListener("keydown", (event) => {
  if (event.key === "Enter") applyPanel();
  else if (event.key === "Escape") select(-1);
});
document.getElementById("withdraw").addEventListener("click", toggleWithdrawn);

// ----- The profile: a line across the contours hands them their
// elevations in the order it crosses them. The view finds the crossings
// (POST /profile): asked first without the steps, to name how many the
// line crosses, then with them, to set the elevations as one change.

function profileOf(line) {
  return { from: [line[0], line[1]], to: [line[2], line[3]] };
}

async function startProfile(line) {
  work.selected = -1;
  work.pending = null;
  work.profileLine = line;
  panelTitle.textContent = "Profile: start elevation";
  panelIntervalLabel.hidden = false;
  panelInterval.value = String(step());
  panelValue.value = work.lastElevation !== null ? String(work.lastElevation + step()) : "";
  panel.hidden = false;
  panelValue.focus();
  askForFrame();
  const answer = await write("/profile", profileOf(line));
  if (answer && work.profileLine === line) {
    panelTitle.textContent = "Profile across " + plural(answer.contours.length, "contour") + ": start elevation";
  }
}

async function applyProfile() {
  const start = Number(panelValue.value);
  const interval = Number(panelInterval.value);
  if (panelValue.value.trim() === "" || !Number.isFinite(start) || !Number.isFinite(interval)) {
    work.said = "the start elevation and the interval are finite numbers";
    showStatus();
    return false;
  }
  const answer = await write("/profile", { ...profileOf(work.profileLine), start, interval });
  if (!answer) return false;
  const contours = answer.contours;
  const twice = contours.filter((contour) => contour.crossings > 1);
  work.said = contours.length === 0 ? "the profile crosses no contour"
    : twice.length === 0 ? ""
    : "crossed more than once, kept the first value: " +
      twice.map((contour) => "contour " + contour.feature + " (" + contour.elevation + ")").join(", ");
  showStatus();
  if (contours.length === 0) return false;
  work.lastElevation = contours[contours.length - 1].elevation;
  select(-1);
  return true;
}

function setProfileTool(on) {
  work.profile = on;
  profileButton.setAttribute("aria-pressed", String(on));
}
profileButton.addEventListener("click", () => setProfileTool(!work.profile));

// ----- Zoom, pan and fit.

function moved() {
  following = false;
  lastMove = performance.now();
  askForFrame();
}

function zoomAbout(x, y, factor) {
  view.left = x - (x - view.left) * factor;
  view.top = y - (y - view.top) * factor;
  view.scale *= factor;
  moved();
}

canvas.addEventListener("wheel", (event) => {
  event.preventDefault();
  const lines = event.deltaMode === WheelEvent.DOM_DELTA_LINE ? 16 : 1;
  const pages = event.deltaMode === WheelEvent.DOM_DELTA_PAGE ? canvas.clientHeight : 1;
  zoomAbout(event.offsetX, event.offsetY, Math.exp(-event.deltaY * lines * pages * 0.0015));
}, { passive: false });

let dragFrom = null;
// Where the pointer went down, and whether it has moved since: a press
// that stays put is a click, which selects.
let pressedAt = null;
const CLICK_SLOP = 3;
canvas.addEventListener("pointerdown", (event) => {
  dragFrom = [event.clientX, event.clientY];
  pressedAt = { x: event.offsetX, y: event.offsetY, moved: false };
  if (event.pointerId !== undefined && canvas.setPointerCapture) {
    try { canvas.setPointerCapture(event.pointerId); } catch (_) { /* a synthetic pointer */ }
  }
  if (!work.profile) canvas.classList.add("dragging");
});
canvas.addEventListener("pointermove", (event) => {
  const [x, y] = mapPointAt(event.offsetX, event.offsetY);
  pointerLine.textContent = ["x " + x.toFixed(3) + " in, y " + y.toFixed(3) + " in",
    ...pointerDescribers.map((describe) => describe(x, y))].filter((part) => part).join("; ");
  if (!dragFrom) return;
  if (Math.hypot(event.offsetX - pressedAt.x, event.offsetY - pressedAt.y) > CLICK_SLOP) pressedAt.moved = true;
  if (work.profile) {
    work.profileLine = [...mapPointAt(pressedAt.x, pressedAt.y), x, y];
    askForFrame();
    return;
  }
  view.left += event.clientX - dragFrom[0];
  view.top += event.clientY - dragFrom[1];
  dragFrom = [event.clientX, event.clientY];
  moved();
});
const endDrag = () => {
  dragFrom = null;
  pressedAt = null;
  canvas.classList.remove("dragging");
};
canvas.addEventListener("pointerup", (event) => {
  const press = pressedAt;
  endDrag();
  if (!press) return;
  if (work.profile && press.moved) {
    startProfile([...mapPointAt(press.x, press.y), ...mapPointAt(event.offsetX, event.offsetY)]);
  } else if (!press.moved && !clickTakers.some((take) => take(event.offsetX, event.offsetY))) {
    select(featureAt(event.offsetX, event.offsetY));
  }
});
canvas.addEventListener("pointercancel", endDrag);
canvas.addEventListener("pointerleave", () => { pointerLine.textContent = ""; });

function fitAgain() {
  following = true;
  fitAsked = true;
  askForFrame();
}

document.getElementById("fit").addEventListener("click", fitAgain);
document.addEventListener("keydown", (event) => {
  if ((event.ctrlKey || event.metaKey) && !event.altKey && (event.key === "z" || event.key === "Z")) {
    event.preventDefault();
    write(event.shiftKey ? "/redo" : "/undo", {});
    return;
  }
  if (event.ctrlKey || event.metaKey || event.altKey) return;
  if (event.target instanceof HTMLInputElement || event.target instanceof HTMLSelectElement) return;
  if (event.key === "Escape") select(-1);
  else if (event.key === "p" || event.key === "P") setProfileTool(!work.profile);
  const middle = [canvas.clientWidth / 2, canvas.clientHeight / 2];
  if (event.key === "f" || event.key === "F") fitAgain();
  else if (event.key === "+" || event.key === "=") zoomAbout(...middle, 1.25);
  else if (event.key === "-") zoomAbout(...middle, 0.8);
});
new ResizeObserver(askForFrame).observe(canvas);

// The point of the drawing nearest the canvas point (sx, sy) within
// `radius` CSS pixels, in map inches: where a point marker or a symbol
// stands, or a vertex of a line; null for none.
function nearestPoint(sx, sy, radius) {
  const [x, y] = mapPointAt(sx, sy);
  const reach = radius / view.scale;
  let best = null;
  let bestDistance = reach;
  const consider = (px, py) => {
    const distance = Math.hypot(px - x, py - y);
    if (distance <= bestDistance) {
      best = [px, py];
      bestDistance = distance;
    }
  };
  for (const feature of allFeatures()) {
    const e = feature.extent;
    if (x < e[0] - reach || x > e[2] + reach || y < e[1] - reach || y > e[3] + reach) continue;
    if (feature.item.stamp !== undefined) {
      consider(...feature.item.at);
      continue;
    }
    for (const shape of feature.item.shapes) {
      const p = shape.points || firstPoint(shape);
      for (let i = 0; i < p.length; i += 2) consider(p[i], p[i + 1]);
    }
  }
  return best;
}

// ----- What tests and benchmarks read of the page.

function screenPoint(x, y) {
  return [view.left + view.scale * x, view.top - view.scale * y];
}

// Which inks stand within `radius` CSS pixels of the map point (x, y):
// pixels that lie between the paper and one ink, antialiased or not.
function inksNear(x, y, radius = 3) {
  const ratio = window.devicePixelRatio || 1;
  const [sx, sy] = screenPoint(x, y).map((v) => Math.round(v * ratio));
  const r = Math.ceil(radius * ratio);
  const pixels = context.getImageData(sx - r, sy - r, 2 * r + 1, 2 * r + 1).data;
  const paper = rgb(PAPER_COLOUR);
  const inks = Object.entries({ ...COLOURS, newest: NEWEST_COLOUR }).map(([name, hex]) => [name, rgb(hex)]);
  const found = new Set();
  for (let i = 0; i < pixels.length; i += 4) {
    const pixel = [pixels[i], pixels[i + 1], pixels[i + 2]];
    for (const [name, ink] of inks) {
      const towards = ink.map((v, k) => v - paper[k]);
      const offset = pixel.map((v, k) => v - paper[k]);
      const length = towards.reduce((sum, v) => sum + v * v, 0);
      const t = towards.reduce((sum, v, k) => sum + v * offset[k], 0) / length;
      const off = offset.map((v, k) => v - t * towards[k]);
      if (t > 0.45 && Math.hypot(...off) < 24) found.add(name);
    }
  }
  return [...found].sort();
}

window.carvelinView = {
  // How many drawings the page has started (1 for the first), and the
  // kinds of the features of the current one in file order.
  drawing: () => (drawing ? drawing.number : 0),
  kinds: () => allFeatures().map((feature) => feature.kind),
  features: featureCount,
  // The map point where feature `index` begins: the first point of its
  // first shape.
  anchor: (index) => anchorOf(allFeatures()[index]),
  // When feature `index` first stood on the canvas, in milliseconds since
  // 1970, and when the last of them did.
  shownAt: (index) => drawing.shown[index],
  lastShown: () => drawing.shown.reduce((last, time) => Math.max(last, time), 0),
  // True once every feature received stands on the canvas, and the map
  // has stopped moving.
  settled: () => !frameAsked && performance.now() - lastMove >= SETTLE_MS && (!drawing || (drawing.complete && cache.current &&
                                              cache.upTo === drawing.features.length &&
                                              drawing.shown.length === featureCount())),
  status: () => statusLine.textContent,
  message: () => (messageLine.hidden ? "" : messageLine.textContent),
  inksNear,
  // Canvas points in CSS pixels and map points in inches, both ways, and
  // the pixels to the inch.
  screenPoint,
  mapPointAt,
  scale: () => view.scale,
  scaleBarBacking: () => scaleBarBacking,
  fits: () => fits,
  // For the page's other scripts.
  takeStatus: (take) => statusTakers.push(take),
  drawOver: (overlay) => { overlays.push(overlay); askForFrame(); },
  takeClick: (take) => clickTakers.push(take),
  describePointer: (describe) => pointerDescribers.push(describe),
  setScaleBarUnit: (unit) => { scaleBarUnit = unit; askForFrame(); },
  takeEvent: (name, take) => {
    eventTakers.push([name, take]);
    if (eventSource) eventSource.addEventListener(name, (event) => take(JSON.parse(event.data)));
  },
  nearestPoint,
  withToken,
  redraw: askForFrame,
  // The attributes as the page has them: [feature, elevation, name,
  // withdrawn] in feature order, and their version.
  attributes: () => [...attributes.rows.values()].sort((a, b) => a.feature - b.feature)
    .map((row) => [row.feature, row.elevation, row.name, row.withdrawn]),
  version: () => attributes.version,
  // When the last attributes came, in milliseconds since 1970.
  attributesAt: () => attributes.at,
  selected: () => work.selected,
  panel: () => (panel.hidden ? null : { title: panelTitle.textContent, value: panelValue.value }),
  // Whether the last write is waiting to be sent again.
  pending: () => work.pending !== null,
};

showStatus();
listen();
askForFrame();
