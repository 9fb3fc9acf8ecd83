// The trend: the trend menu's values read once a second, kept for ten
// minutes and drawn on a canvas, one band per value with its own scale.
"use strict";

const Trend = (() => {
  const keep = 10 * 60 * 1000;
  let api = null, timer = null, paused = false;
  const samples = [];  // {time, values: [number|null]}
  let series = [];     // {label, unit}

  async function sample() {
    try {
      const t = await api("/api/trend");
      series = t.values.map(v => ({ label: v.label, unit: v.unit }));
      samples.push({ time: t.time, values: t.values.map(v => v.value) });
      while (samples.length && samples[0].time < t.time - keep) samples.shift();
      document.getElementById("trend-values").textContent =
        t.values.map(v => v.label + ": " + v.shown).join("   ");
      if (!paused) draw();
    } catch (e) { /* the next sample tries again */ }
  }

  function draw() {
    const canvas = document.getElementById("trend-canvas");
    const g = canvas.getContext("2d");
    const w = canvas.width, h = canvas.height, left = 70, right = 10, axis = 24;
    g.clearRect(0, 0, w, h);
    g.font = "12px DejaVu Sans, sans-serif";
    const bands = Math.max(series.length, 1);
    const bandHeight = (h - axis) / bands;
    const end = samples.length ? samples[samples.length - 1].time : Date.now();
    const begin = end - keep;
    const x = t => left + (w - left - right) * (t - begin) / keep;
    const colours = ["#1f6fb2", "#c0392b", "#2e8b57", "#8e44ad", "#d35400"];
    series.forEach((s, i) => {
      const top = i * bandHeight + 4, bottom = (i + 1) * bandHeight - 4;
      const values = samples.map(p => p.values[i]).filter(v => v !== null && isFinite(v));
      let low = Math.min(...values), high = Math.max(...values);
      if (!values.length) { low = 0; high = 1; }
      if (high - low < 1e-9) { low -= 1; high += 1; }
      const y = v => bottom - (bottom - top) * (v - low) / (high - low);
      g.strokeStyle = "#dde"; g.beginPath(); g.moveTo(left, bottom); g.lineTo(w - right, bottom); g.stroke();
      g.fillStyle = "#333";
      g.fillText(s.label + (s.unit ? " [" + s.unit + "]" : ""), left + 4, top + 12);
      g.fillText(high.toPrecision(4), 2, top + 10);
      g.fillText(low.toPrecision(4), 2, bottom);
      g.strokeStyle = colours[i % colours.length];
      g.lineWidth = 1.5;
      g.beginPath();
      let drawing = false;
      for (const p of samples) {
        const v = p.values[i];
        if (v === null || !isFinite(v)) { drawing = false; continue; }
        if (drawing) g.lineTo(x(p.time), y(v)); else g.moveTo(x(p.time), y(v));
        drawing = true;
      }
      g.stroke();
    });
    // The time axis: a tick a minute, labelled with the clock time.
    g.fillStyle = "#333"; g.strokeStyle = "#999"; g.lineWidth = 1;
    for (let t = Math.ceil(begin / 60000) * 60000; t <= end; t += 60000) {
      g.beginPath(); g.moveTo(x(t), h - axis); g.lineTo(x(t), h - axis + 5); g.stroke();
      const d = new Date(t);
      g.fillText(String(d.getHours()).padStart(2, "0") + ":" + String(d.getMinutes()).padStart(2, "0"), x(t) - 15, h - 6);
    }
    canvas.dataset.samples = String(samples.length);
  }

  return {
    init(call) {
      api = call;
      document.getElementById("trend-pause").addEventListener("click", e => {
        paused = !paused;
        e.target.textContent = paused ? "Resume" : "Pause";
        if (!paused) draw();
      });
    },
    visible(shown) {
      clearInterval(timer);
      timer = null;
      if (shown) { sample(); timer = setInterval(sample, 1000); }
    },
  };
})();
