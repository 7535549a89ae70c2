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
// Line widths in CSS pixels, whatever the zoom.
const LINE_WIDTH = 1.5;
const NEWEST_WIDTH = 3.5;
const FIT_MARGIN = 0.05;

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
// map is fitted to the canvas as the job grows; wheel and drag stop it, Fit
// takes it up again.
const view = { scale: 50, left: 0, top: 0 };
let following = true;
let frameAsked = false;

function newDrawing() {
  const paths = {};
  for (const kind of KINDS) paths[kind] = { stroke: new Path2D(), fill: new Path2D() };
  return {
    stamps: new Map(),
    paths,
    features: [],
    // A plotter's pen path still down: the status draws it until the file
    // hands it on whole.
    stillDrawn: [],
    // When each feature first stood on the canvas (ms since 1970).
    shown: [],
    extent: null,
    number: drawing ? drawing.number + 1 : 1,
  };
}

// ----- Shapes: what the server sends, as Path2D in map inches.

function addShape(paths, shape) {
  const into = new Path2D();
  if (shape.arc) {
    const [x, y, radius, start, end] = shape.arc;
    into.moveTo(x + radius * Math.cos(start), y + radius * Math.sin(start));
    // Counterclockwise on the map, y up: increasing angles in its inches.
    into.arc(x, y, radius, start, end, false);
  } else {
    const p = shape.points;
    into.moveTo(p[0], p[1]);
    for (let i = 2; i < p.length; i += 2) into.lineTo(p[i], p[i + 1]);
    // A path of one point still shows, as a dot.
    if (p.length === 2) into.lineTo(p[0], p[1]);
    if (shape.closed) into.closePath();
  }
  paths.stroke.addPath(into);
  // A filled shape is filled and outlined, as carvelin-plot draws it.
  if (shape.filled) paths.fill.addPath(into);
}

function firstPoint(shape) {
  if (!shape.arc) return shape.points.slice(0, 2);
  const [x, y, radius, start] = shape.arc;
  return [x + radius * Math.cos(start), y + radius * Math.sin(start)];
}

function shapeExtent(shape) {
  if (shape.arc) {
    const [x, y, radius] = shape.arc;
    return [x - radius, y - radius, x + radius, y + radius];
  }
  const p = shape.points;
  const box = [p[0], p[1], p[0], p[1]];
  for (let i = 2; i < p.length; i += 2) {
    box[0] = Math.min(box[0], p[i]);
    box[1] = Math.min(box[1], p[i + 1]);
    box[2] = Math.max(box[2], p[i]);
    box[3] = Math.max(box[3], p[i + 1]);
  }
  return box;
}

function union(a, b) {
  if (!a) return b.slice();
  return [Math.min(a[0], b[0]), Math.min(a[1], b[1]), Math.max(a[2], b[2]), Math.max(a[3], b[3])];
}

// The paths, the extent and the first point of shapes in map inches.
function geometryOf(shapes) {
  const paths = { stroke: new Path2D(), fill: new Path2D() };
  let extent = null;
  for (const shape of shapes) {
    addShape(paths, shape);
    extent = union(extent, shapeExtent(shape));
  }
  return { paths, extent, anchor: firstPoint(shapes[0]) };
}

// A feature's kind and geometry; a stamped one is its stamp's, placed.
function featureOf(item) {
  if (item.stamp === undefined) return { kind: item.kind, ...geometryOf(item.shapes) };
  const stamp = drawing.stamps.get(item.stamp);
  const [x, y] = item.at;
  const paths = { stroke: new Path2D(), fill: new Path2D() };
  const place = new DOMMatrix().translate(x, y);
  paths.stroke.addPath(stamp.paths.stroke, place);
  paths.fill.addPath(stamp.paths.fill, place);
  const e = stamp.extent;
  return {
    kind: item.kind,
    paths,
    extent: [e[0] + x, e[1] + y, e[2] + x, e[3] + y],
    anchor: [stamp.anchor[0] + x, stamp.anchor[1] + y],
  };
}

function takeItem(item) {
  if (item.kind === undefined) {
    drawing.stamps.set(item.stamp, geometryOf(item.shapes));
    return;
  }
  const feature = featureOf(item);
  const paths = drawing.paths[feature.kind];
  paths.stroke.addPath(feature.paths.stroke);
  paths.fill.addPath(feature.paths.fill);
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

function fit() {
  const width = canvas.clientWidth;
  const height = canvas.clientHeight;
  const e = drawing && extentOfAll();
  if (!e || width === 0 || height === 0) return;
  const spanX = Math.max(e[2] - e[0], 1e-3);
  const spanY = Math.max(e[3] - e[1], 1e-3);
  view.scale = (1 - 2 * FIT_MARGIN) * Math.min(width / spanX, height / spanY);
  view.left = width / 2 - view.scale * (e[0] + e[2]) / 2;
  view.top = height / 2 + view.scale * (e[1] + e[3]) / 2;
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
  if (following) fit();
  context.setTransform(1, 0, 0, 1, 0, 0);
  context.fillStyle = PAPER_COLOUR;
  context.fillRect(0, 0, canvas.width, canvas.height);
  if (drawing) {
    context.setTransform(ratio * view.scale, 0, 0, -ratio * view.scale, ratio * view.left, ratio * view.top);
    context.lineJoin = "round";
    context.lineCap = "round";
    const strokePaths = (paths, width, ink) => {
      context.lineWidth = width / view.scale;
      context.strokeStyle = ink;
      context.fillStyle = ink;
      context.fill(paths.fill);
      context.stroke(paths.stroke);
    };
    for (const kind of KINDS) strokePaths(drawing.paths[kind], LINE_WIDTH, COLOURS[kind]);
    const all = allFeatures();
    if (all.length > 0) strokePaths(all[all.length - 1].paths, NEWEST_WIDTH, NEWEST_COLOUR);
    const now = performance.timeOrigin + performance.now();
    while (drawing.shown.length < all.length) drawing.shown.push(now);
    context.setTransform(ratio, 0, 0, ratio, 0, 0);
    drawScaleBar(height);
  }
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
  context.fillText(inchText(inches) + " in", x + length / 2, y - 6);
}

function inchText(inches) {
  return Number(inches.toPrecision(6)).toString();
}

// ----- The status line.

function plural(count, kind) {
  return count + " " + (count === 1 ? kind : PLURALS[kind]);
}

function timeText(milliseconds) {
  const time = new Date(milliseconds);
  const two = (n) => String(n).padStart(2, "0");
  const clock = two(time.getHours()) + ":" + two(time.getMinutes()) + ":" + two(time.getSeconds());
  const today = new Date();
  if (time.toDateString() === today.toDateString()) return clock;
  return time.getFullYear() + "-" + two(time.getMonth() + 1) + "-" + two(time.getDate()) + " " + clock;
}

function statusText() {
  if (!status) return connected ? "Waiting for the file's news\u2026" : "Connecting to carvelin-view\u2026";
  const parts = [];
  if (!status.present) {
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

function listen() {
  const events = new EventSource("/events");
  events.addEventListener("open", () => {
    connected = true;
    showStatus();
  });
  events.addEventListener("error", () => {
    connected = false;
    showStatus();
  });
  events.addEventListener("restart", () => {
    drawing = newDrawing();
    following = true;
    askForFrame();
  });
  events.addEventListener("items", (event) => {
    // One item a line.
    for (const item of JSON.parse("[" + event.data.replaceAll("\n", ",") + "]")) takeItem(item);
    askForFrame();
  });
  events.addEventListener("status", (event) => {
    status = JSON.parse(event.data);
    if (drawing) drawing.stillDrawn = status.drawing.map(featureOf);
    showStatus();
    askForFrame();
  });
}

// ----- Zoom, pan and fit.

function zoomAbout(x, y, factor) {
  following = false;
  view.left = x - (x - view.left) * factor;
  view.top = y - (y - view.top) * factor;
  view.scale *= factor;
  askForFrame();
}

function mapPointAt(x, y) {
  return [(x - view.left) / view.scale, (view.top - y) / view.scale];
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
  following = false;
  view.left += event.clientX - dragFrom[0];
  view.top += event.clientY - dragFrom[1];
  dragFrom = [event.clientX, event.clientY];
  askForFrame();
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
  // The map point where feature `index` begins: the first point of its
  // first shape.
  anchor: (index) => allFeatures()[index].anchor,
  // When each feature first stood on the canvas, in milliseconds since
  // 1970.
  shownAt: () => (drawing ? drawing.shown.slice() : []),
  // True once every feature received stands on the canvas.
  settled: () => !frameAsked && (!drawing || drawing.shown.length === allFeatures().length),
  status: () => statusLine.textContent,
  message: () => (messageLine.hidden ? "" : messageLine.textContent),
  inksNear,
  screenPoint,
};

showStatus();
listen();
askForFrame();
