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
// How long one frame draws features before it lets the page go on: a
// large job fills in over a few frames instead of freezing the page.
const FRAME_BUDGET_MS = 40;
// Small batches stroke fastest.
const FEATURES_PER_BATCH = 200;
// Symbols and markers are drawn once for each zoom and then copied where
// they stand, up to this size in device pixels; larger ones are drawn.
const LARGEST_SPRITE = 512;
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

// The features drawn so far, in device pixels for one view: each frame
// draws only what it does not hold yet, and shows it with the newest
// feature on top.
const cache = { canvas: document.createElement("canvas"), view: null, current: false, upTo: 0 };
cache.context = cache.canvas.getContext("2d");
// The stamps drawn for the cache's view, by stamp.
const sprites = { view: null, byStamp: new Map() };

function newDrawing() {
  return {
    stamps: new Map(),
    // {kind, item, extent, anchor} in file order.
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
    // last of them. Till then only whole batches are drawn, so that the
    // drawing comes out the same however its pieces fall.
    complete: false,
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

function union(a, b) {
  if (!a) return b.slice();
  return [Math.min(a[0], b[0]), Math.min(a[1], b[1]), Math.max(a[2], b[2]), Math.max(a[3], b[3])];
}

// A feature as the page keeps it: a stamped one is placed where it stands.
function featureOf(item) {
  if (item.stamp === undefined) {
    return { kind: item.kind, item, extent: shapesExtent(item.shapes), anchor: firstPoint(item.shapes[0]) };
  }
  const stamp = drawing.stamps.get(item.stamp);
  const [x, y] = item.at;
  const e = stamp.extent;
  return {
    kind: item.kind,
    item,
    extent: [e[0] + x, e[1] + y, e[2] + x, e[3] + y],
    anchor: [stamp.anchor[0] + x, stamp.anchor[1] + y],
  };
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
  drawing.extent = union(drawing.extent, feature.extent);
  drawing.features.push(feature);
}

// Every feature on the canvas: those the file handed on, then the one
// still drawn.
function allFeatures() {
  return drawing ? drawing.features.concat(drawing.stillDrawn) : [];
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
  const [x1, y0] = mapPointAt(canvas.clientWidth, canvas.clientHeight);
  return extent[0] >= x0 && extent[1] >= y0 && extent[2] <= x1 && extent[3] <= y1;
}

function fit(e) {
  ++fits;
  const width = canvas.clientWidth;
  const height = canvas.clientHeight;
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
  // Bevels stroke faster than round joins and look the same at this width;
  // round caps show a contour of one point as a dot.
  target.lineJoin = "bevel";
  target.lineCap = "round";
}

// The stamp drawn in `ink` at the cache's scale, with where its origin
// lies in it; null when it would be too large to copy.
function spriteOf(stampId, ink, ratio) {
  if (sprites.view !== cache.view) {
    sprites.view = cache.view;
    sprites.byStamp.clear();
  }
  if (sprites.byStamp.has(stampId)) return sprites.byStamp.get(stampId);
  const stamp = drawing.stamps.get(stampId);
  const scale = ratio * view.scale;
  const e = stamp.extent;
  const pad = Math.ceil(ratio * LINE_WIDTH) + 1;
  const width = Math.ceil((e[2] - e[0]) * scale) + 2 * pad;
  const height = Math.ceil((e[3] - e[1]) * scale) + 2 * pad;
  let sprite = null;
  if (width <= LARGEST_SPRITE && height <= LARGEST_SPRITE) {
    sprite = { canvas: document.createElement("canvas"), x: pad - e[0] * scale, y: pad + e[3] * scale };
    sprite.canvas.width = width;
    sprite.canvas.height = height;
    const target = sprite.canvas.getContext("2d");
    target.setTransform(scale, 0, 0, -scale, sprite.x, sprite.y);
    target.lineJoin = "bevel";
    target.lineCap = "round";
    const paths = { stroke: new Path2D(), fill: new Path2D() };
    for (const shape of stamp.item.shapes) addShape(paths, shape, 0, 0);
    strokePaths(target, paths, LINE_WIDTH, ink);
  }
  sprites.byStamp.set(stampId, sprite);
  return sprite;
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

// Draws into the cache what it does not hold yet, for as long as the frame
// allows, in batches: symbols and markers copied from their stamp's
// sprite, the rest in one path of each kind a batch. What lies outside
// the canvas is left out.
function fillCache(ratio) {
  const started = performance.now();
  const features = drawing.features;
  const target = cache.context;
  const sight = sightExtent();
  while (cache.upTo < features.length && performance.now() - started < FRAME_BUDGET_MS) {
    const end = Math.min(features.length, cache.upTo + FEATURES_PER_BATCH);
    if (!drawing.complete && end - cache.upTo < FEATURES_PER_BATCH) break;
    const batch = {};
    target.setTransform(1, 0, 0, 1, 0, 0);
    for (let i = cache.upTo; i < end; i++) {
      const feature = features[i];
      if (!overlaps(feature.extent, sight)) continue;
      const item = feature.item;
      const sprite = item.stamp !== undefined && spriteOf(item.stamp, COLOURS[feature.kind], ratio);
      if (sprite) {
        target.drawImage(sprite.canvas, Math.round(ratio * (view.left + view.scale * item.at[0]) - sprite.x),
                         Math.round(ratio * (view.top - view.scale * item.at[1]) - sprite.y));
        continue;
      }
      if (!batch[feature.kind]) batch[feature.kind] = { stroke: new Path2D(), fill: new Path2D() };
      addFeature(batch[feature.kind], feature);
    }
    setMapTransform(target, ratio);
    for (const kind of KINDS) {
      if (batch[kind]) strokePaths(target, batch[kind], LINE_WIDTH, COLOURS[kind]);
    }
    cache.upTo = end;
  }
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
    cache.canvas.width = canvas.width;
    cache.canvas.height = canvas.height;
    cache.view = key;
    cache.viewed = { ...view };
    cache.upTo = 0;
  }
  cache.current = cache.view === key;
  if (cache.current) {
    fillCache(ratio);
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
  const all = allFeatures();
  if (all.length > 0) {
    setMapTransform(context, ratio);
    context.lineJoin = "round";
    const newest = { stroke: new Path2D(), fill: new Path2D() };
    addFeature(newest, all[all.length - 1]);
    strokePaths(context, newest, NEWEST_WIDTH, NEWEST_COLOUR);
  }
  // What stands on the canvas now: what the cache holds, and the newest.
  const now = performance.timeOrigin + performance.now();
  const upTo = cache.view === key ? cache.upTo : 0;
  for (; drawing.shownUpTo < upTo; drawing.shownUpTo++) {
    if (drawing.shown[drawing.shownUpTo] === undefined) drawing.shown[drawing.shownUpTo] = now;
  }
  if (all.length > 0 && drawing.shown[all.length - 1] === undefined) drawing.shown[all.length - 1] = now;
  context.setTransform(ratio, 0, 0, ratio, 0, 0);
  drawScaleBar(height);
  // More to draw now: a whole batch, or the rest once all has come.
  if (drawing.features.length - cache.upTo >= (drawing.complete ? 1 : FEATURES_PER_BATCH)) askForFrame();
}

// A bar of 1, 2 or 5 times a power of ten inches, about a tenth of the
// canvas long, in its lower left corner.
function drawScaleBar(height) {
  const wanted = Math.max(canvas.clientWidth / 8, 60) / view.scale;
  const decade = Math.pow(10, Math.floor(Math.log10(wanted)));
  const inches = [5, 2, 1].map((step) => step * decade).find((length) => length <= wanted);
  const length = inches * view.scale;
  const x = 16;
  const y = height - 16;
  context.strokeStyle = INK_COLOUR;
  context.fillStyle = INK_COLOUR;
  context.lineWidth = 1.5;
  context.beginPath();
  context.moveTo(x, y - 5);
  context.lineTo(x, y);
  context.lineTo(x + length, y);
  context.lineTo(x + length, y - 5);
  context.stroke();
  context.font = "12px system-ui, sans-serif";
  context.textAlign = "center";
  context.fillText(Number(inches.toPrecision(6)) + " in", x + length / 2, y - 6);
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
  }
  if (status.modified !== null) parts.push("last change " + timeText(status.modified));
  if (!connected) parts.push("the connection to carvelin-view is lost, trying again");
  return parts.join("; ");
}

function showStatus() {
  statusLine.textContent = statusText();
  const error = status && status.error;
  messageLine.hidden = !error;
  messageLine.textContent = error || "";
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
    askForFrame();
  });
  events.addEventListener("status", (event) => {
    status = JSON.parse(event.data);
    if (drawing) {
      drawing.placed = true;
      drawing.complete = true;
      drawing.stillDrawn = status.drawing.map(featureOf);
    }
    showStatus();
    askForFrame();
  });
}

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
canvas.addEventListener("pointerdown", (event) => {
  dragFrom = [event.clientX, event.clientY];
  canvas.setPointerCapture(event.pointerId);
  canvas.classList.add("dragging");
});
canvas.addEventListener("pointermove", (event) => {
  const [x, y] = mapPointAt(event.offsetX, event.offsetY);
  pointerLine.textContent = "x " + x.toFixed(3) + " in, y " + y.toFixed(3) + " in";
  if (!dragFrom) return;
  view.left += event.clientX - dragFrom[0];
  view.top += event.clientY - dragFrom[1];
  dragFrom = [event.clientX, event.clientY];
  moved();
});
const endDrag = () => {
  dragFrom = null;
  canvas.classList.remove("dragging");
};
canvas.addEventListener("pointerup", endDrag);
canvas.addEventListener("pointercancel", endDrag);
canvas.addEventListener("pointerleave", () => { pointerLine.textContent = ""; });

function fitAgain() {
  following = true;
  fitAsked = true;
  askForFrame();
}

document.getElementById("fit").addEventListener("click", fitAgain);
document.addEventListener("keydown", (event) => {
  if (event.ctrlKey || event.metaKey || event.altKey) return;
  const middle = [canvas.clientWidth / 2, canvas.clientHeight / 2];
  if (event.key === "f" || event.key === "F") fitAgain();
  else if (event.key === "+" || event.key === "=") zoomAbout(...middle, 1.25);
  else if (event.key === "-") zoomAbout(...middle, 0.8);
});
new ResizeObserver(askForFrame).observe(canvas);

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
  const rgb = (hex) => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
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
  features: () => (drawing ? drawing.features.length + drawing.stillDrawn.length : 0),
  // The map point where feature `index` begins: the first point of its
  // first shape.
  anchor: (index) => allFeatures()[index].anchor,
  // When feature `index` first stood on the canvas, in milliseconds since
  // 1970, and when the last of them did.
  shownAt: (index) => drawing.shown[index],
  lastShown: () => drawing.shown.reduce((last, time) => Math.max(last, time), 0),
  // True once every feature received stands on the canvas, and the map
  // has stopped moving.
  settled: () => !frameAsked && performance.now() - lastMove >= SETTLE_MS && (!drawing || (drawing.complete && cache.current &&
                                              cache.upTo === drawing.features.length &&
                                              drawing.shown.length === allFeatures().length)),
  status: () => statusLine.textContent,
  message: () => (messageLine.hidden ? "" : messageLine.textContent),
  inksNear,
  // Canvas points in CSS pixels and map points in inches, both ways, and
  // the pixels to the inch.
  screenPoint,
  mapPointAt,
  scale: () => view.scale,
  fits: () => fits,
};

showStatus();
listen();
askForFrame();
