// The findings of carvelin-convert --check on the job as it stands, which
// the server sends with every status: listed under the map, their count
// first, and each crossing of two contours ringed on the map.
"use strict";

(() => {
  // The ring round a crossing, in CSS pixels whatever the zoom.
  const RING_RADIUS = 7;
  const RING_WIDTH = 2;
  const FINDING_COLOUR = getComputedStyle(document.documentElement).getPropertyValue("--finding").trim();

  const page = window.carvelinView;
  const list = document.createElement("details");
  list.id = "findings";
  // Its line stands from the start, so that the map does not shrink when
  // the first findings come.
  list.classList.add("none");
  const count = document.createElement("summary");
  const lines = document.createElement("ol");
  list.append(count, lines);
  document.querySelector("footer").append(list);

  // The places of the crossings, in map inches.
  let crossings = [];

  page.takeStatus((status) => {
    const findings = status.findings;
    list.classList.toggle("none", !findings);
    crossings = findings ? findings.crossings : [];
    if (!findings) return;
    // The last line counts the others.
    count.textContent = findings.lines[findings.lines.length - 1];
    lines.replaceChildren(...findings.lines.slice(0, -1).map((text) => {
      const line = document.createElement("li");
      line.textContent = text;
      return line;
    }));
    list.classList.toggle("clean", findings.clean);
  });

  page.drawOver((context) => {
    context.strokeStyle = FINDING_COLOUR;
    context.lineWidth = RING_WIDTH;
    for (const [x, y] of crossings) {
      const [sx, sy] = page.screenPoint(x, y);
      context.beginPath();
      context.arc(sx, sy, RING_RADIUS, 0, 2 * Math.PI);
      context.stroke();
    }
  });

  // What tests read: the findings listed, the count, and whether the map
  // point (x, y) is ringed (the canvas holds the ring's ink on its right).
  window.carvelinFindings = {
    listed: () => [...lines.children].map((line) => line.textContent),
    count: () => (list.classList.contains("none") ? "" : count.textContent),
    ringedAt: (x, y) => {
      const canvas = document.getElementById("map");
      const ratio = window.devicePixelRatio || 1;
      const [sx, sy] = page.screenPoint(x, y);
      const pixel = canvas.getContext("2d").getImageData(Math.round((sx + RING_RADIUS) * ratio),
                                                         Math.round(sy * ratio), 1, 1).data;
      const ink = [1, 3, 5].map((i) => parseInt(FINDING_COLOUR.slice(i, i + 2), 16));
      return ink.every((value, i) => Math.abs(value - pixel[i]) < 48);
    },
  };
})();
