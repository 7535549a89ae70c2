// The job's calibration, which the server keeps in J.points: control
// points picked on the drawing (snapped to the nearest point marker or
// vertex) with their map coordinates typed, the table of their residuals
// under the chosen fit and left out of it, every kind's RMS; once the map
// is placed, the pointer in map units (and longitude/latitude), the scale
// bar in metres or feet and a grid of round map coordinates.
"use strict";

(() => {
  // How near a click must come to a point of the drawing to take it, in
  // CSS pixels.
  const SNAP_RADIUS = 8;
  const MARK_SIZE = 6;
  // About how many grid lines stand across the map in sight, each way.
  const GRID_LINES = 6;
  const GRID_SAMPLES = 32;
  const style = getComputedStyle(document.documentElement);
  const CALIBRATION_COLOUR = style.getPropertyValue("--calibration").trim();
  const GRID_COLOUR = style.getPropertyValue("--grid").trim();

  const page = window.carvelinView;
  const canvas = document.getElementById("map");
  const byId = (id) => document.getElementById(id);
  const panel = byId("calibration");
  const button = byId("calibrate");
  const gridBox = byId("grid");
  const systemInput = byId("system");
  const systemName = byId("system-name");
  const tabletX = byId("tablet-x");
  const tabletY = byId("tablet-y");
  const mapForm = byId("map-form");
  const firstInput = byId("first");
  const secondInput = byId("second");
  const rows = document.querySelector("#points tbody");
  const fitKind = byId("fit-kind");
  const rmsLine = byId("rms");
  const kindsList = byId("kinds");
  const saidLine = byId("calibration-said");

  // The calibration as the server last sent it; the tablet point picked
  // for the next control point, in inches; the point a click would take.
  let calibration = null;
  let picked = null;
  let hovered = null;
  // The longitude and latitude of the pointer, asked of the server one
  // at a time.
  const lonLat = { text: "", asking: false, wanted: null };

  // ----- The fit, as the server worked it out (fit.h's Fit).

  function applyFit(x, y) {
    const t = calibration.transform;
    const u = (x - t.tablet[0]) / t.tablet[2];
    const v = (y - t.tablet[1]) / t.tablet[2];
    const c = t.coefficients;
    let e;
    let n;
    if (calibration.fit === "similarity") {
      e = c[0] * u - c[1] * v + c[2];
      n = c[1] * u + c[0] * v + c[3];
    } else if (calibration.fit === "projective") {
      const w = c[6] * u + c[7] * v + c[8];
      e = (c[0] * u + c[1] * v + c[2]) / w;
      n = (c[3] * u + c[4] * v + c[5]) / w;
    } else {
      const terms = calibration.fit === "affine" ? [1, u, v] : [1, u, v, u * u, u * v, v * v];
      e = terms.reduce((sum, term, i) => sum + term * c[i], 0);
      n = terms.reduce((sum, term, i) => sum + term * c[terms.length + i], 0);
    }
    return [e * t.map[2] + t.map[0], n * t.map[2] + t.map[1]];
  }

  // The tablet point that the fit puts at (e, n), by Newton's steps from
  // `start`; null where they do not meet.
  function invertFit(e, n, start) {
    const h = calibration.transform.tablet[2] * 1e-6;
    let [x, y] = start;
    for (let step = 0; step < 30; ++step) {
      const [fe, fn] = applyFit(x, y);
      const [ex, nx] = applyFit(x + h, y);
      const [ey, ny] = applyFit(x, y + h);
      const a = (ex - fe) / h, b = (ey - fe) / h, c = (nx - fn) / h, d = (ny - fn) / h;
      const determinant = a * d - b * c;
      if (!isFinite(determinant) || determinant === 0) return null;
      const de = e - fe;
      const dn = n - fn;
      const dx = (d * de - b * dn) / determinant;
      const dy = (a * dn - c * de) / determinant;
      x += dx;
      y += dy;
      if (Math.hypot(dx, dy) < h) return [x, y];
    }
    return null;
  }

  const placed = () => calibration !== null && calibration.transform !== null;
  const degrees = () => calibration.system !== null && !calibration.system.projected;
  // Map coordinates to the millimetre (or the thousandth of a foot), or
  // degrees to about a centimetre.
  const mapText = (value) => (value === null ? "\u2014" : value.toFixed(degrees() ? 7 : 3));
  const inchText = (value) => value.toFixed(3);
  const unitName = () => {
    if (!calibration.system) return "";
    if (degrees()) return "\u00b0";
    return /foot|feet/i.test(calibration.system.unit) ? " ft" : " m";
  };

  // ----- What the server says, and the changes.

  // The version of the calibration the panel shows, and the last one
  // drawn on the map, with when (the page's clock).
  let shown = 0;
  const drawn = { version: 0, at: 0 };

  function take(news) {
    calibration = news;
    shown = news.version;
    show();
    page.redraw();
  }

  function say(line) {
    saidLine.textContent = line;
  }

  async function change(body) {
    try {
      const answer = await fetch(page.withToken("/calibration"), {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ version: calibration.version, ...body }),
      });
      if (!answer.ok) throw new Error((await answer.text()).trim() || "the change failed (" + answer.status + ")");
      // The next change is based on this one, whether or not its event has
      // come yet.
      calibration.version = (await answer.json()).version;
      say("");
      return true;
    } catch (error) {
      say(error.message);
      return false;
    }
  }

  function typedMap(first, second) {
    return mapForm.value === "degrees" ? { longitude: first, latitude: second } : { east: first, north: second };
  }

  // ----- The panel.

  function cell(text, className) {
    const td = document.createElement("td");
    td.textContent = text;
    if (className) td.className = className;
    return td;
  }

  function coordinateInput(point, index, key) {
    const input = document.createElement("input");
    input.type = "text";
    input.size = 11;
    input.value = mapText(point[key]);
    input.setAttribute("aria-label", (key === "east" ? "E" : "N") + " of point " + (index + 1));
    input.addEventListener("change", () => {
      const other = key === "east" ? "north" : "east";
      const typed = { [key]: input.value, [other]: String(point[other]) };
      change({ set: { point: index + 1, ...typed } });
    });
    const td = document.createElement("td");
    td.append(input);
    return td;
  }

  function pointRow(point, index, worst) {
    const tr = document.createElement("tr");
    tr.classList.toggle("unused", !point.enabled);
    tr.classList.toggle("worst", index === worst);
    const use = document.createElement("input");
    use.type = "checkbox";
    use.checked = point.enabled;
    use.setAttribute("aria-label", "Use point " + (index + 1));
    use.addEventListener("change", () => change({ set: { point: index + 1, enabled: use.checked } }));
    const useCell = document.createElement("td");
    useCell.append(use);
    const remove = document.createElement("button");
    remove.type = "button";
    remove.textContent = "\u00d7";
    remove.title = "Remove point " + (index + 1);
    remove.addEventListener("click", () => change({ remove: index + 1 }));
    const removeCell = document.createElement("td");
    removeCell.append(remove);
    tr.append(cell(String(index + 1)), cell(inchText(point.x)), cell(inchText(point.y)),
      coordinateInput(point, index, "east"), coordinateInput(point, index, "north"),
      cell(mapText(point.dE)), cell(mapText(point.dN)), cell(mapText(point.residual)),
      cell(mapText(point.leftOut), "left-out"), useCell, removeCell);
    return tr;
  }

  // The used point that the others place farthest from where it is, when
  // one stands out; -1 when none does (as all four corners of a sheet
  // with one bad point, which each depend on it).
  function worstPoint() {
    const used = calibration.points.map((point, index) => [point.leftOut, index])
      .filter(([leftOut], index) => calibration.points[index].enabled && leftOut !== null)
      .sort((a, b) => b[0] - a[0]);
    if (used.length === 0 || (used.length > 1 && used[0][0] - used[1][0] <= 1e-6 * used[0][0])) return -1;
    return used[0][1];
  }

  function show() {
    const system = calibration.system;
    systemName.textContent = system ? system.name : "no system yet: the map's units only";
    if (system && document.activeElement !== systemInput) systemInput.value = system.text.startsWith("PROJCRS") ||
      system.text.startsWith("GEOGCRS") ? "" : system.text;
    const worst = worstPoint();
    rows.replaceChildren(...calibration.points.map((point, index) => pointRow(point, index, worst)));
    fitKind.value = calibration.fit;
    rmsLine.textContent = calibration.rms === null ? calibration.refusal
      : "RMS " + mapText(calibration.rms) + unitName();
    kindsList.replaceChildren(...calibration.kinds.map((kind) => {
      const li = document.createElement("li");
      li.textContent = kind.fit + " " + (kind.rms === null ? "\u2014" : mapText(kind.rms));
      li.title = kind.refusal;
      li.classList.toggle("chosen", kind.fit === calibration.fit);
      li.classList.toggle("refused", kind.rms === null);
      return li;
    }));
    if (calibration.notice) say(calibration.notice);
    gridBox.disabled = !placed();
    for (const input of panel.querySelectorAll("input, select, button")) {
      input.disabled = calibration.readOnly;
    }
  }

  function showPicked() {
    tabletX.value = picked ? inchText(picked[0]) : "";
    tabletY.value = picked ? inchText(picked[1]) : "";
  }
  // What is typed in place of a pick.
  for (const input of [tabletX, tabletY]) {
    input.addEventListener("change", () => {
      const x = Number(tabletX.value);
      const y = Number(tabletY.value);
      const typed = tabletX.value.trim() !== "" && tabletY.value.trim() !== "" && isFinite(x) && isFinite(y);
      picked = typed ? [x, y] : null;
      page.redraw();
    });
  }

  function open(on) {
    panel.hidden = !on;
    button.setAttribute("aria-pressed", String(on));
    hovered = null;
    page.redraw();
  }

  button.addEventListener("click", () => open(panel.hidden));
  gridBox.addEventListener("change", page.redraw);
  mapForm.addEventListener("change", () => {
    const degreesTyped = mapForm.value === "degrees";
    firstInput.placeholder = degreesTyped ? "97\u00b030'15\"W" : "E";
    secondInput.placeholder = degreesTyped ? "30\u00b015'N" : "N";
  });
  byId("system-form").addEventListener("submit", (event) => {
    event.preventDefault();
    change({ system: systemInput.value });
  });
  byId("point-form").addEventListener("submit", async (event) => {
    event.preventDefault();
    if (!picked) {
      say("Pick the point's place on the map, or type its inches, first");
      return;
    }
    if (await change({ add: { x: picked[0], y: picked[1], ...typedMap(firstInput.value, secondInput.value) } })) {
      picked = null;
      firstInput.value = "";
      secondInput.value = "";
      showPicked();
      page.redraw();
    }
  });
  fitKind.addEventListener("change", () => change({ fit: fitKind.value }));

  // ----- On the map.

  page.takeClick((sx, sy) => {
    if (panel.hidden) return false;
    picked = page.nearestPoint(sx, sy, SNAP_RADIUS) || page.mapPointAt(sx, sy);
    showPicked();
    firstInput.focus();
    page.redraw();
    return true;
  });

  canvas.addEventListener("pointermove", (event) => {
    if (panel.hidden) return;
    const near = page.nearestPoint(event.offsetX, event.offsetY, SNAP_RADIUS);
    if (String(near) !== String(hovered)) {
      hovered = near;
      page.redraw();
    }
  });

  function cross(context, [x, y], size) {
    const [sx, sy] = page.screenPoint(x, y);
    context.beginPath();
    context.moveTo(sx - size, sy);
    context.lineTo(sx + size, sy);
    context.moveTo(sx, sy - size);
    context.lineTo(sx, sy + size);
    context.stroke();
    return [sx, sy];
  }

  function drawMarks(context) {
    context.strokeStyle = CALIBRATION_COLOUR;
    context.fillStyle = CALIBRATION_COLOUR;
    context.lineWidth = 1.5;
    context.font = "11px system-ui, sans-serif";
    context.textAlign = "left";
    if (calibration) {
      calibration.points.forEach((point, index) => {
        const [sx, sy] = cross(context, [point.x, point.y], MARK_SIZE);
        context.fillText(String(index + 1), sx + MARK_SIZE, sy - MARK_SIZE);
      });
    }
    if (hovered && !panel.hidden) {
      const [sx, sy] = page.screenPoint(...hovered);
      context.beginPath();
      context.arc(sx, sy, SNAP_RADIUS, 0, 2 * Math.PI);
      context.stroke();
    }
    if (picked) {
      context.lineWidth = 2.5;
      cross(context, picked, MARK_SIZE * 2);
    }
  }

  // A round step that gives about GRID_LINES lines across `span`.
  function roundStep(span) {
    const wanted = span / GRID_LINES;
    const decade = Math.pow(10, Math.floor(Math.log10(wanted)));
    return [1, 2, 5, 10].map((step) => step * decade).find((step) => step >= wanted);
  }

  // The map coordinates in sight, sampled across the canvas.
  function mapRange() {
    const range = [Infinity, Infinity, -Infinity, -Infinity];
    for (let i = 0; i <= 4; ++i) {
      for (let j = 0; j <= 4; ++j) {
        const [e, n] = applyFit(...page.mapPointAt(canvas.clientWidth * i / 4, canvas.clientHeight * j / 4));
        range[0] = Math.min(range[0], e);
        range[1] = Math.min(range[1], n);
        range[2] = Math.max(range[2], e);
        range[3] = Math.max(range[3], n);
      }
    }
    return range;
  }

  // The grid line of the map's coordinate `axis` (0 east, 1 north) at
  // `value`, across `from` to `to` of the other.
  function gridLine(context, axis, value, from, to) {
    let start = page.mapPointAt(canvas.clientWidth / 2, canvas.clientHeight / 2);
    let first = null;
    context.beginPath();
    let drawing = false;
    for (let i = 0; i <= GRID_SAMPLES; ++i) {
      const other = from + (to - from) * i / GRID_SAMPLES;
      const tablet = axis === 0 ? invertFit(value, other, start) : invertFit(other, value, start);
      if (!tablet) {
        drawing = false;
        continue;
      }
      start = tablet;
      const [sx, sy] = page.screenPoint(...tablet);
      if (drawing) context.lineTo(sx, sy);
      else context.moveTo(sx, sy);
      drawing = true;
      if (!first) first = [sx, sy];
    }
    context.stroke();
    return first;
  }

  function drawGrid(context) {
    const [e0, n0, e1, n1] = mapRange();
    const step = roundStep(Math.max(e1 - e0, n1 - n0));
    if (!isFinite(step) || step <= 0) return;
    context.strokeStyle = GRID_COLOUR;
    context.fillStyle = GRID_COLOUR;
    context.lineWidth = 1;
    context.font = "10px system-ui, sans-serif";
    const digits = Math.max(0, -Math.floor(Math.log10(step)));
    for (const [axis, low, high, from, to] of [[0, e0, e1, n0, n1], [1, n0, n1, e0, e1]]) {
      for (let value = Math.ceil(low / step) * step; value <= high; value += step) {
        const label = gridLine(context, axis, value, from, to);
        if (label) context.fillText(value.toFixed(digits), label[0] + 2, label[1] - 2);
      }
    }
  }

  page.drawOver((context) => {
    if (placed() && gridBox.checked) drawGrid(context);
    drawMarks(context);
    if (drawn.version !== shown) {
      drawn.version = shown;
      drawn.at = performance.now();
    }
  });

  page.describePointer((x, y) => {
    if (!placed()) return "";
    const [e, n] = applyFit(x, y);
    const text = degrees() ? "lon " + mapText(e) + "\u00b0, lat " + mapText(n) + "\u00b0"
      : "E " + mapText(e) + unitName() + ", N " + mapText(n) + unitName();
    if (calibration.system && calibration.system.projected) askLonLat(e, n);
    return calibration.system && calibration.system.projected && lonLat.text ? text + "; " + lonLat.text : text;
  });

  // The server's projection of the pointer, one question at a time: the
  // last place wanted is asked next.
  async function askLonLat(e, n) {
    lonLat.wanted = [e, n];
    if (lonLat.asking) return;
    lonLat.asking = true;
    while (lonLat.wanted) {
      const [we, wn] = lonLat.wanted;
      lonLat.wanted = null;
      try {
        const answer = await fetch(page.withToken("/lonlat") + "&e=" + we + "&n=" + wn);
        const degreesOf = answer.ok ? await answer.json() : null;
        lonLat.text = degreesOf ? "lon " + degreesOf.longitude.toFixed(6) + "\u00b0, lat " +
          degreesOf.latitude.toFixed(6) + "\u00b0" : "";
      } catch (_) {
        lonLat.text = "";
      }
    }
    lonLat.asking = false;
  }

  page.setScaleBarUnit(() => {
    if (!placed() || !calibration.system || !calibration.system.projected) return null;
    // Map units to the inch at the middle of the canvas.
    const [x, y] = page.mapPointAt(canvas.clientWidth / 2, canvas.clientHeight / 2);
    const [e0, n0] = applyFit(x, y);
    const [e1, n1] = applyFit(x + 1, y);
    const perInch = Math.hypot(e1 - e0, n1 - n0);
    return unitName() === " ft" ? { name: "ft", perInch }
      : { name: "m", perInch: perInch * calibration.system.metresPerUnit };
  });

  page.takeEvent("calibration", take);

  // What tests read and do: the table's cells as shown (E and N as typed,
  // "use" as on or off), the RMS line, every kind's, what was said, the
  // point picked, the pointer's readout at a map point.
  window.carvelinCalibration = {
    version: () => shown,
    // When the map was first drawn with calibration `version`, by
    // performance.now(); null before.
    drawnAt: (version) => (drawn.version === version ? drawn.at : null),
    open,
    rows: () => [...rows.children].map((tr) => [...tr.children].slice(0, -1).map((td) => {
      const input = td.querySelector("input");
      if (!input) return td.textContent;
      return input.type === "checkbox" ? (input.checked ? "on" : "off") : input.value;
    })),
    rms: () => rmsLine.textContent,
    kinds: () => [...kindsList.children].map((li) => li.textContent),
    said: () => saidLine.textContent,
    picked: () => picked,
    worst: () => worstPoint() + 1,
    readoutAt: (x, y) => {
      const [sx, sy] = page.screenPoint(x, y);
      const box = canvas.getBoundingClientRect();
      canvas.dispatchEvent(new PointerEvent("pointermove", { clientX: box.left + canvas.clientLeft + sx,
        clientY: box.top + canvas.clientTop + sy, bubbles: true }));
      return document.getElementById("pointer").textContent;
    },
  };
})();
