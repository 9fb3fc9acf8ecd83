// The trend: the trend menu's values read once a second, kept for an hour
// and drawn on a canvas over the span chosen (1 min, 10 min, 1 h), one band
// per value with its own scale; a cursor reads the values at a time, and
// what is shown is exported as CSV.
"use strict";

const Trend = (() => {
  const keep = 60 * 60 * 1000;
  let span = 10 * 60 * 1000;
  let api = null, timer = null, paused = false, cursor = null;
  const samples = [];  // {time, values: [number|null]}
  let series = [];     // {label, unit}

  async function sample() {
    try {
      const t = await api("/api/trend");
      series = t.values.map(v => ({ label: v.label, unit: v.unit }));
      samples.push({ time: t.time, values: t.values.map(v => v.value) });
      while (samples.length && samples[0].time < t.time - keep) samples.shift();
      if (series.length) document.getElementById("trend-canvas").dataset.series = String(series.length);
      document.getElementById("trend-values").textContent =
        t.values.map(v => v.label + ": " + v.shown).join("   ");
      if (!paused) draw();
    } catch (e) { /* the next sample tries again */ }
  }

  function draw() {
    const canvas = document.getElementById("trend-canvas");
    const g = canvas.getContext("2d");
    const left = 70, right = 10, axis = 24, lineHeight = 14;
    // Each band tall enough that its label and its two scale labels never touch.
    const bands = Math.max(series.length, 1);
    const least = 4 * lineHeight + 8;
    if (canvas.height < bands * least + axis) canvas.height = bands * least + axis;
    const w = canvas.width, h = canvas.height;
    g.clearRect(0, 0, w, h);
    g.font = "12px DejaVu Sans, sans-serif";
    const bandHeight = (h - axis) / bands;
    const end = samples.length ? samples[samples.length - 1].time : Date.now();
    const begin = end - span;
    const x = t => left + (w - left - right) * (t - begin) / span;
    const shown = samples.filter(p => p.time >= begin);
    const colours = ["#1f6fb2", "#c0392b", "#2e8b57", "#8e44ad", "#d35400"];
    series.forEach((s, i) => {
      const top = i * bandHeight + 4, bottom = (i + 1) * bandHeight - 4;
      const values = shown.map(p => p.values[i]).filter(v => v !== null && isFinite(v));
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
      for (const p of shown) {
        const v = p.values[i];
        if (v === null || !isFinite(v)) { drawing = false; continue; }
        if (drawing) g.lineTo(x(p.time), y(v)); else g.moveTo(x(p.time), y(v));
        drawing = true;
      }
      g.stroke();
    });
    // The time axis: ticks by the span, labelled with the clock time.
    const tick = span <= 60000 ? 10000 : span <= 600000 ? 60000 : 600000;
    g.fillStyle = "#333"; g.strokeStyle = "#999"; g.lineWidth = 1;
    for (let t = Math.ceil(begin / tick) * tick; t <= end; t += tick) {
      g.beginPath(); g.moveTo(x(t), h - axis); g.lineTo(x(t), h - axis + 5); g.stroke();
      const text = clock(t, tick < 60000);
      g.fillText(text, x(t) - g.measureText(text).width / 2, h - 6);
    }
    // The cursor: a line at the sample nearest the pointer, its values read out.
    if (cursor !== null && shown.length) {
      const at = begin + (cursor - left) / (w - left - right) * span;
      const nearest = shown.reduce((a, b) => Math.abs(b.time - at) < Math.abs(a.time - at) ? b : a);
      g.strokeStyle = "#555"; g.setLineDash([4, 3]);
      g.beginPath(); g.moveTo(x(nearest.time), 0); g.lineTo(x(nearest.time), h - axis); g.stroke();
      g.setLineDash([]);
      document.getElementById("trend-cursor").textContent = clock(nearest.time, true) + "  " +
        series.map((s, i) => s.label + " " + (nearest.values[i] === null ? "—" : nearest.values[i].toPrecision(6)) +
                             (s.unit ? " " + s.unit : "")).join("   ");
    }
    canvas.dataset.samples = String(samples.length);
    canvas.dataset.shown = String(shown.length);
    canvas.dataset.span = String(span);
  }

  function clock(t, seconds) {
    const d = new Date(t), two = n => String(n).padStart(2, "0");
    return two(d.getHours()) + ":" + two(d.getMinutes()) + (seconds ? ":" + two(d.getSeconds()) : "");
  }

  // The samples shown, as CSV: the time, then each value in its unit.
  function csv() {
    const end = samples.length ? samples[samples.length - 1].time : Date.now();
    const quoted = text => /[",\n]/.test(text) ? '"' + text.replace(/"/g, '""') + '"' : text;
    const lines = [["time", ...series.map(s => s.label + (s.unit ? " [" + s.unit + "]" : ""))].map(quoted).join(",")];
    for (const p of samples.filter(p => p.time >= end - span))
      lines.push([new Date(p.time).toISOString(), ...p.values.map(v => v === null ? "" : String(v))].join(","));
    return lines.join("\n") + "\n";
  }

  return {
    init(call) {
      api = call;
      document.getElementById("trend-pause").addEventListener("click", e => {
        paused = !paused;
        e.target.textContent = paused ? "Resume" : "Pause";
        if (!paused) draw();
      });
      document.getElementById("trend-span").addEventListener("change", e => {
        span = Number(e.target.value);
        draw();
      });
      const canvas = document.getElementById("trend-canvas");
      canvas.addEventListener("mousemove", e => {
        const box = canvas.getBoundingClientRect();
        cursor = (e.clientX - box.left) * canvas.width / box.width;
        draw();
      });
      canvas.addEventListener("mouseleave", () => {
        cursor = null;
        document.getElementById("trend-cursor").textContent = "";
        draw();
      });
      document.getElementById("trend-csv").addEventListener("click", () => {
        const link = document.createElement("a");
        link.href = URL.createObjectURL(new Blob([csv()], { type: "text/csv" }));
        link.download = "trend.csv";
        link.click();
        setTimeout(() => URL.revokeObjectURL(link.href), 1000);
      });
    },
    visible(shown) {
      clearInterval(timer);
      timer = null;
      if (shown) { sample(); timer = setInterval(sample, 1000); }
    },
  };
})();
