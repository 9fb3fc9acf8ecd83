// The page: menus with their values, editors, method dialogs, the status
// panel and the trend, over the JSON API of ddhost ui.
"use strict";

const params = new URLSearchParams(location.search);
// The token in the address ddhost printed is traded once for a cookie that
// only this server's pages send, and taken out of the address and history.
const addressToken = params.get("token") || "";
if (addressToken) {
  params.delete("token");
  const rest = params.toString();
  history.replaceState(null, "", location.pathname + (rest ? "?" + rest : "") + location.hash);
}
// This window's own name, so that the server knows whose method is whose.
// Kept in the window's name, which a reload keeps and a window opened from
// this one does not inherit.
if (!window.name.startsWith("ktx-"))
  window.name = "ktx-" + Array.from(crypto.getRandomValues(new Uint8Array(8)), b => b.toString(16).padStart(2, "0")).join("");
const windowId = window.name.slice(4);
// A stored configuration this window shows instead of the device.
const config = params.get("config") || "";

const $ = id => document.getElementById(id);
const state = { info: null, path: [], generation: -1, job: null, answered: 0, lastValues: {} };

class ApiError extends Error {
  constructor(status, body) { super(body.error || ("HTTP " + status)); this.status = status; this.body = body; }
}

async function api(path, body) {
  const options = { headers: { "X-Window": windowId } };
  if (config) options.headers["X-Config"] = config;
  if (state.language) options.headers["X-Lang"] = state.language;
  if (body !== undefined) {
    options.method = "POST";
    options.headers["Content-Type"] = "application/json";
    options.body = JSON.stringify(body);
  }
  let response;
  try { response = await fetch(path, options); } catch (e) {
    connection("server", false);
    throw e;
  }
  connection("server", true);
  const data = await response.json().catch(() => ({}));
  if (!response.ok) throw new ApiError(response.status, data);
  return data;
}

// ---- the connection: the server's and the device's ----

const lost = { server: false, device: false };
let lastAnswer = null;  // when the device (or, without one, the server) last answered
const clock = t => new Date(t).toTimeString().slice(0, 8);

function connection(which, answering) {
  if (answering && which === "server" && !lost.device && !(state.header && state.header.answered)) lastAnswer = Date.now();
  if (lost[which] === !answering) return;
  lost[which] = !answering;
  const gone = lost.server || lost.device;
  document.body.classList.toggle("lost", gone);
  const banner = $("lost");
  banner.hidden = !gone;
  banner.textContent = gone ? "connection lost" + (lost.server ? "" : " to the device") +
    "; values shown are from " + (lastAnswer ? clock(lastAnswer) : "before") + "; editing waits until it answers again" : "";
  if (!gone) refresh();
}

function editable() {
  if (!document.body.classList.contains("lost")) return true;
  notice("connection lost: editing waits until it answers again", true);
  return false;
}

// ---- the header: which device, how it is reached, its health ----

async function updateHeader() {
  if (!state.info || !state.info.online) return;
  let status;
  try { status = await api("/api/status"); } catch (e) { return; }
  const h = state.header = status.header;
  if (h.answered) lastAnswer = h.answered;
  connection("device", !(status.unanswered || h.lost));
  showHeader(h);
  if (!$("status").hidden) showStatusTable(status);
}

function showHeader(h) {
  $("device").textContent = h.tag ? "Tag " + h.tag.trim() : "";
  const identity = [];
  if (h.manufacturer || h.device_type) identity.push((h.manufacturer + " " + h.device_type).trim());
  if (h.revision !== undefined) identity.push("revision " + h.revision);
  if (h.device_id !== undefined) identity.push("device id " + h.device_id);
  identity.push(h.simulated ? "the simulated transmitter (" + h.device + ")" : h.device);
  $("reached").textContent = identity.join(" · ");
  $("reached").title = h.identity || "";
  $("answered").textContent = h.answered ? "answered " + clock(h.answered) : "";
  $("sim-mark").hidden = !h.simulated;
  document.body.classList.toggle("simulated", !!h.simulated);
  const on = (h.badges || []).filter(b => b.on);
  $("badges").replaceChildren(...(on.length ? on.map(b => element("li", { class: "on " + b.key, "data-badge": b.key }, b.text))
                                            : [element("li", { "data-badge": "normal" }, "normal operation")]));
}

function notice(text, error) {
  const n = $("notice");
  n.textContent = text || "";
  n.className = error ? "error" : "";
}

function element(tag, attributes, ...children) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attributes || {})) {
    if (k === "class") e.className = v;
    else if (k.startsWith("on")) e.addEventListener(k.slice(2), v);
    else e.setAttribute(k, v);
  }
  for (const c of children) e.append(c);
  return e;
}

// ---- menus ----

async function showMenu() {
  const name = state.path[state.path.length - 1];
  // Only the latest request draws: an older answer arriving late (a change
  // told while the user moved on) would show the menu left.
  const request = state.menuRequests = (state.menuRequests || 0) + 1;
  const menu = await api("/api/menu?name=" + encodeURIComponent(name));
  if (request !== state.menuRequests) return;
  const path = $("path");
  path.replaceChildren();
  state.path.forEach((m, i) => {
    // Every step in the window's language: the tree's labels are in it.
    const label = i === state.path.length - 1 ? menu.label : (state.labels[m] || m);
    path.append(element("li", {}, i === state.path.length - 1 ? label :
      element("a", { onclick: () => { state.path = state.path.slice(0, i + 1); showMenu(); } }, label)));
  });
  state.labels[name] = menu.label;
  markInTree(name);
  const body = $("entries").tBodies[0];
  body.replaceChildren();
  const faults = [];
  for (const entry of menu.entries) {
    const row = element("tr", { class: entry.kind + (entry.valid ? "" : " invalid"), "data-name": entry.name });
    if (entry.kind === "menu") {
      const cell = entry.registered && !entry.repeated
        ? element("a", { onclick: () => { state.path.push(entry.name); showMenu(); } }, entry.label)
        : entry.label + (entry.registered ? " (shown above)" : " (not registered)");
      row.append(element("td", { class: "label" }, cell), element("td"), element("td"));
    } else if (entry.kind === "variable") {
      // A value the device never gave is shown as such, with a way to read it.
      const unread = state.info.online && entry.registered && !entry.has_value;
      const value = element("td", { class: "value" + (unread ? " not-read" : "") },
                            !entry.registered ? "(not registered)" : unread ? "not read" : entry.value);
      // A stored value says where it came from: read from which device, or edited offline, and when.
      if (entry.origin) value.append(element("small", { class: "origin" }, entry.origin));
      const action = element("td");
      if (unread) action.append(element("button", { class: "read", onclick: () => readVariable(entry.name) }, "Read"));
      if (entry.read_only || !entry.registered) action.append(element("span", { class: "readonly" }, "read-only"));
      else action.append(element("button", { class: "edit", onclick: () => edit(entry.name) }, "Edit"));
      const key = name + "/" + entry.name;
      if (state.lastValues[key] !== undefined && state.lastValues[key] !== entry.value) row.classList.add("changed");
      state.lastValues[key] = entry.value;
      row.append(element("td", { class: "label" }, entry.label), value, action);
    } else if (entry.kind === "method") {
      const action = element("td");
      if (!entry.read_only && entry.registered)
        action.append(element("button", { class: "run", onclick: () => run(entry.name) }, "Run"));
      row.append(element("td", { class: "label" }, entry.label), element("td", { class: "value" }, "method"), action);
    } else {
      // What the model said of an entry it could not resolve goes under its own heading.
      for (const f of entry.faults || []) if (!faults.includes(f)) faults.push(f);
      row.append(element("td", { class: "label" }, entry.label || entry.name),
                 element("td", { class: "value" }, entry.faults && entry.faults.length ? "see the model diagnostics below" : ""),
                 element("td"));
    }
    body.append(row);
  }
  $("menu-diagnostics").hidden = !faults.length;
  $("menu-diagnostic-list").replaceChildren(...faults.map(f => element("li", {}, element("strong", {}, menu.label), ": " + f)));
}

// ---- the navigation tree: every menu, one click away (two on a narrow window) ----

async function showTree() {
  const request = state.treeRequests = (state.treeRequests || 0) + 1;
  let tree;
  try { tree = await api("/api/tree"); } catch (e) { return; }
  if (request !== state.treeRequests) return;
  state.tree = tree;
  const parents = {};
  const item = (node, up) => {
    parents[node.name] = up;
    state.labels[node.name] = node.label;
    const link = element("a", { "data-menu": node.name, href: "#", onclick: ev => {
      ev.preventDefault();
      openFromTree(node.name);
    } }, node.label);
    const li = element("li", {}, link);
    if (node.children.length) li.append(element("ul", {}, ...node.children.map(c => item(c, node.name))));
    return li;
  };
  $("nav-tree").replaceChildren(item(tree, null));
  state.treeParents = parents;
  markInTree(state.path[state.path.length - 1]);
  // The breadcrumbs take the tree's labels, in the language now chosen.
  const path = $("path");
  state.path.forEach((m, i) => {
    const a = path.children[i] && path.children[i].querySelector("a");
    if (a && state.labels[m]) a.textContent = state.labels[m];
  });
}

// A menu chosen in the tree: the path to it from the root, then the menu.
function openFromTree(name) {
  const path = [];
  for (let m = name; m; m = state.treeParents[m]) path.unshift(m);
  state.path = path;
  showNav(false);
  showMenu();
}

function markInTree(name) {
  for (const a of document.querySelectorAll("#nav-tree a"))
    a.classList.toggle("current", a.dataset.menu === name);
}

// On a narrow window the tree folds away behind its button.
function showNav(open) {
  $("nav").classList.toggle("open", open);
  $("nav-toggle").setAttribute("aria-expanded", String(open));
}
$("nav-toggle").addEventListener("click", () => showNav(!$("nav").classList.contains("open")));

// ---- jobs: methods, pre-edit actions, writes; their dialogs ----

let editing = null;  // the variable whose editor opens once its pre-edit actions end

async function readVariable(variable) {
  if (!editable()) return;
  notice("");
  try {
    const read = await api("/api/read", { variable });
    if (read.refused.length) notice("refused: " + read.refused.join("; "), true);
    await showMenu();
  } catch (e) { notice(e.message, true); }
}

async function edit(variable) {
  if (!editable()) return;
  notice("");
  try {
    const result = await api("/api/edit", { variable });
    if (result.editor) {
      if (result.job) state.handledJob = result.job.id;
      return openEditor(variable, result.editor);
    }
    editing = variable;
    followJob(result.job);
  } catch (e) { notice(e.message, true); }
}

async function run(method) {
  if (!editable()) return;
  notice("");
  try { followJob((await api("/api/run", { method })).job); } catch (e) { notice(e.message, true); }
}

async function write(variable, value) {
  const result = await api("/api/write", { variable, value });
  if (result.job) followJob(result.job);
  await refresh();
  return result;
}

function openEditor(variable, editor) {
  const input = $("dialog-input");
  input.replaceChildren();
  let field;
  if (editor.kind === "enumeration") {
    field = element("select", { id: "editor-field" });
    for (const c of editor.choices) {
      const option = element("option", { value: String(c.value) }, c.text);
      if (String(c.value) === editor.current) option.selected = true;
      field.append(option);
    }
  } else if (editor.kind === "date") {
    // The device keeps a day, a month and a year from 1900 to 2155.
    field = element("input", { id: "editor-field", type: "date", min: "1900-01-01", max: "2155-12-31" });
    field.value = editor.current;
  } else {
    field = element("input", { id: "editor-field", type: editor.kind === "number" ? "number" : "text" });
    field.value = editor.current;
    if (editor.kind === "number") {
      field.step = editor.whole ? "1" : "any";
      if (editor.min !== undefined) field.min = editor.min;
      if (editor.max !== undefined) field.max = editor.max;
    }
    if (editor.kind === "text" && editor.length) field.maxLength = editor.length;
  }
  input.append(field);
  if (editor.range) input.append(element("span", { class: "range", id: "editor-range" }, "range " + editor.range));
  if (editor.kind === "text" && editor.length)
    input.append(element("span", { class: "range" }, "at most " + editor.length + " characters"));
  const row = document.querySelector('tr[data-name="' + variable + '"] td.label');
  showDialog("Edit " + (row ? row.textContent : variable), "", [], async () => {
    const value = field.value;
    if (editor.kind === "number" && value !== "" && !field.checkValidity())
      throw new Error("out of range: " + (editor.range || field.validationMessage));
    if (editor.kind === "date" && (value === "" || !field.checkValidity()))
      throw new Error("no date from 1900-01-01 to 2155-12-31");
    const result = await write(variable, value);
    if (result.job && result.job.result === "failed") throw new Error(result.job.error);
    if (result.job && result.job.outcome && result.job.outcome.units) notice(unitText(result.job.outcome.units));
    // Offline, the edit's actions may change other stored values.
    const others = (result.changes || []).filter(c => c.by);
    if (others.length)
      notice("also changed by " + others[0].by + ": " +
             others.map(c => c.variable + " " + c.before.trim() + " → " + c.after.trim()).join(", "));
    if (!result.job || !result.job.running) hideDialog();
  }, () => hideDialog());
  field.focus();
}

// What became of the values a written unit is the unit of.
function unitText(units) {
  return units.map(u => u.label + ": " + (u.converted ? "converted by the device, " + u.before.trim() + " → " + u.after.trim()
    : u.before ? "the same number, now in the new unit: " + u.after.trim() : "now " + u.after.trim())).join("; ");
}

let dialogSubmit = null, dialogCancel = null;

function showDialog(title, text, messages, submit, cancel, okLabel) {
  $("dialog-title").textContent = title;
  $("dialog-text").textContent = text;
  const list = $("dialog-messages");
  list.replaceChildren(...messages.map(m => element("li", {}, m)));
  $("dialog-error").textContent = "";
  $("dialog-ok").hidden = !submit;
  $("dialog-cancel").hidden = false;
  $("dialog-cancel").textContent = "Cancel";
  $("dialog-ok").textContent = okLabel || "OK";
  dialogSubmit = submit;
  dialogCancel = cancel;
  $("dialog").hidden = false;
}

function hideDialog() {
  $("dialog").hidden = true;
  dialogSubmit = dialogCancel = null;
  clearInterval(countdown);
}

$("dialog-form").addEventListener("submit", async ev => {
  ev.preventDefault();
  if (!dialogSubmit) return;
  try { await dialogSubmit(); } catch (e) {
    $("dialog-error").textContent = e.message + (e.body && e.body.range ? " (range " + e.body.range + ")" : "");
  }
});
$("dialog-cancel").addEventListener("click", async () => { if (dialogCancel) await dialogCancel(); });

let countdown = null;

async function answer(prompt, value) {
  try {
    const body = value === null ? { prompt: prompt.id, cancel: true } : { prompt: prompt.id, answer: value };
    followJob((await api("/api/answer", body)).job);
  } catch (e) {
    $("dialog-error").textContent = e.message;
    if (e.body && e.body.job) state.job = e.body.job;
  }
}

// Shows the job's state: its pending question as a dialog, its end as a notice.
function followJob(job) {
  if (!job) return;
  state.job = job;
  if (job.owner !== windowId) return;
  // A change told late may carry a state already left behind: a job that
  // has ended, or a question already answered.
  if (state.handledJob === job.id) return;
  const title = job.label || job.name;
  if (job.running && job.prompt) {
    const p = job.prompt;
    if (state.shownPrompt === p.id || p.id < (state.lastPrompt || 0)) return;
    state.lastPrompt = p.id;
    state.shownPrompt = p.id;
    clearInterval(countdown);
    const input = $("dialog-input");
    input.replaceChildren();
    let submit = () => answer(p, "");
    let okLabel = "OK";
    if (p.kind === "select") {
      const field = element("select", { id: "prompt-field" });
      p.options.forEach((o, i) => field.append(element("option", { value: String(i) }, o)));
      input.append(field);
      submit = () => answer(p, field.value);
    } else if (p.kind === "value" || p.kind === "local") {
      const editor = p.editor || { kind: "number", whole: true, current: String(p.current) };
      const field = element("input", { id: "prompt-field", type: editor.kind === "date" ? "date" : "text" });
      field.value = editor.current || "";
      input.append(field);
      if (editor.range) input.append(element("span", { class: "range" }, "range " + editor.range));
      submit = () => answer(p, field.value);
    } else if (p.kind === "delay") {
      let left = p.seconds;
      const shown = element("span", { id: "countdown" }, left + " s");
      input.append(shown);
      countdown = setInterval(() => { left = Math.max(0, left - 1); shown.textContent = left + " s"; }, 1000);
      // A live display comes again and again: say how it ends.
      input.append(element("p", { id: "repeat-hint", class: "hint" },
        "A live display: read again every " + p.seconds + " s until you press Stop."));
      submit = null;
    }
    showDialog(title, p.text, job.messages.slice(-5), submit, () => answer(p, null), okLabel);
    $("dialog-cancel").textContent = p.kind === "delay" ? "Stop" : "Cancel";
    const field = $("prompt-field");
    if (field) field.focus();
    return;
  }
  if (!job.running) {
    // Each ended job is seen once, whether its answer or a change told of it.
    state.handledJob = job.id;
    state.shownPrompt = null;
    if (job.kind === "download" || job.kind === "upload") return showTransferEnd(job);
    if (editing && job.kind === "edit") {
      const variable = editing;
      editing = null;
      hideDialog();
      if (job.result === "ready")
        api("/api/variable?name=" + encodeURIComponent(variable)).then(v => openEditor(variable, v.editor));
      else notice(title + ": " + job.error, true);
      return;
    }
    if (job.kind === "write" && !$("dialog").hidden && $("dialog-title").textContent.startsWith("Edit")) {
      if (job.result === "written") {
        hideDialog();
        if (job.outcome && job.outcome.units) notice(unitText(job.outcome.units));
      } else $("dialog-error").textContent = job.error;
      return;
    }
    hideDialog();
    const messages = job.messages.length ? " — " + job.messages[job.messages.length - 1] : "";
    if (job.result === "aborted" || job.result === "failed") notice(title + " " + job.result + ": " + job.error, true);
    else if (job.kind === "method") notice(title + " " + job.result + messages);
  }
}

// ---- other windows and the device: changes ----

async function refresh() {
  if (state.info && !state.info.online) showUnsaved();
  const visible = document.querySelector(".view:not([hidden])").id;
  // The menu first: the header's status call reads the device (command 48)
  // and would hold the server while the value written waits to be shown.
  if (visible === "menus") await showMenu();
  if (visible === "status") await showStatus();
  updateHeader();
}

function showBusy(job) {
  const busy = $("busy");
  if (job && job.running && job.owner !== windowId) {
    busy.textContent = "Another window is running " + (job.label || job.name) + "; changes wait until it ends.";
    busy.hidden = false;
  } else busy.hidden = true;
}

async function watch() {
  for (;;) {
    try {
      const change = await api("/api/changes?since=" + state.generation);
      if (change.generation !== state.generation) {
        state.generation = change.generation;
        showBusy(change.job);
        followJob(change.job);
        await refresh();
      }
    } catch (e) {
      // The banner tells while the server is away.
      await new Promise(r => setTimeout(r, 1000));
    }
  }
}

// ---- methods, status ----

async function showMethods() {
  const { groups } = await api("/api/methods");
  $("method-list").replaceChildren(...groups.map(g => element("section", { class: "method-group", "data-menu": g.menu },
    element("h3", {}, g.menu ? g.label : "Offered by no menu"),
    element("ul", {}, ...g.methods.map(m => element("li", {},
      element("button", { class: "run", "data-method": m.name, onclick: () => run(m.name) }, m.label),
      m.help ? element("p", { class: "help" }, m.help) : ""))))));
}

async function showStatus() {
  showStatusTable(await api("/api/status"));
}

function showStatusTable(s) {
  const rows = [];
  if (s.response_code !== undefined) {
    rows.push(["Last command", String(s.command)]);
    rows.push(["Response code", s.response_code + " " + s.response_text]);
    rows.push(["Device status", s.device_status + " " + (s.device_status_text || "")]);
    rows.push(["Configuration changed", s.configuration_changed ? "yes" : "no"]);
  }
  for (const x of s.specific) rows.push([x.label, x.value]);
  if (s.simulation !== undefined) rows.push(["Simulation", s.simulation]);
  $("status-table").tBodies[0].replaceChildren(...rows.map(([k, v]) =>
    element("tr", {}, element("th", {}, k), element("td", { class: "value" }, v))));
  $("diagnostics").replaceChildren(...s.diagnostics.map(d => element("li", {},
    d.item ? element("strong", {}, d.label) : element("em", {}, "given earlier, no item gives it with the values now"),
    d.item ? " (" + d.kind + " " + d.item + "): " + d.text : ": " + d.text)));
  $("no-diagnostics").hidden = s.diagnostics.length > 0;
  $("reset-ccf").hidden = !s.configuration_changed;
}
$("read-menu").addEventListener("click", async () => {
  try {
    const read = await api("/api/read", { menu: state.path[state.path.length - 1] });
    notice(read.refused.length ? "refused: " + read.refused.join("; ") : "read " + read.reads + " commands from the device",
           read.refused.length > 0);
    await showMenu();
  } catch (e) { notice(e.message, true); }
});
$("reset-ccf").addEventListener("click", () => run("__KTX__ResetCCFMethod"));

// ---- configurations ----

async function showConfigs() {
  const list = await api("/api/configs");
  $("config-files").tBodies[0].replaceChildren(...list.configurations.map(c => element("tr", { "data-file": c.file },
    element("td", { class: "file" }, c.file),
    ...(c.problem ? [element("td", { class: "error", colspan: "4" }, c.problem)]
                  : [element("td", { class: "date" }, c.date || ""), element("td", { class: "tag" }, (c.tag || "").trim()),
                     element("td", { class: "device-id" }, c.device_id || ""),
                     element("td", { class: "edited" }, (c.edited ? "edited offline" : "as read") +
                                                         (c.unsaved ? "; unsaved changes" : ""))]),
    element("td", { class: "actions" },
      element("button", { class: "compare", onclick: () => compare(c.file) },
              list.online ? "Compare with the device" : "Compare with this configuration"),
      element("button", { class: "open", onclick: () => openConfig(c.file) }, "Open"),
      list.online ? element("button", { class: "download", onclick: () => download(c.file) }, "Download to the device") : ""))));
  await showUnsaved();
}

// A configuration's window tells whether it holds edits not saved yet.
async function showUnsaved() {
  if (state.info.online) return;
  try { state.info = await api("/api/info"); } catch (e) { return; }
  $("unsaved").hidden = !state.info.unsaved;
  document.body.classList.toggle("unsaved", !!state.info.unsaved);
  document.title = (state.info.unsaved ? "* " : "") + (config || state.info.file) + " — Level transmitter";
}

// A stored configuration opens in a window of its own: its offline menus,
// edited there, saved, compared and downloaded from there.
function openConfig(file) {
  window.open("/?config=" + encodeURIComponent(file), "_blank");
}

// ---- downloads and uploads: a confirmation, a progress bar, the outcome ----

// "1 value", "2 values"
const counted = (n, word) => n + " " + word + (n === 1 ? "" : "s");

// A table of downloaded variables: label, the stored value, the device's, the outcome.
function downloadTable(variables, columns) {
  const table = element("table", { id: "download-table" });
  table.append(element("tr", {}, ...columns.map(c => element("th", {}, c[0]))));
  for (const v of variables)
    table.append(element("tr", { class: v.state.replace(/ /g, "-"), "data-name": v.variable },
                         ...columns.map(c => element("td", { class: c[1] }, c[2](v)))));
  return table;
}

// Downloads a stored file, or (without one) this window's configuration as edited.
async function download(file) {
  notice("");
  let plan;
  const body = file ? { file } : {};
  file = file || config;
  try { plan = await api("/api/download/plan", body); } catch (e) { return notice(e.message, true); }
  const input = $("dialog-input");
  const changed = plan.variables.filter(v => v.state !== "unchanged");
  const same = plan.variables.length - changed.length;
  input.replaceChildren();
  if (plan.replacement) input.append(element("p", {}, plan.replacement));
  if (changed.length)
    input.append(downloadTable(changed, [["Variable", "label", v => v.label], [file, "value", v => v.stored],
                                         ["the device now", "value", v => v.device]]));
  input.append(element("p", { id: "download-summary" }, plan.stopped ? plan.stopped
    : counted(changed.length, "value") + " will be written in " + counted(plan.writes.length, "write command") +
      "; " + same + " the same in the device already."));
  const write = !plan.stopped && changed.length > 0;
  showDialog("Download " + file + " to the device", "", [],
             write ? () => startTransfer("/api/download", body) : null, () => hideDialog(), "Download");
  $("dialog-cancel").textContent = write ? "Cancel" : "Close";
}

async function upload() {
  notice("");
  showDialog("Upload from the device", "", [], null, null);
  await startTransfer("/api/upload", {});
}

// Starts an upload or a download and shows its progress until it ends.
async function startTransfer(path, body) {
  const bar = element("progress", { id: "progress-bar", value: "0", max: "1" });
  const text = element("span", { id: "progress-text" }, "starting");
  $("dialog-input").replaceChildren(element("div", { class: "progress" }, bar, text));
  $("dialog-ok").hidden = true;
  $("dialog-cancel").hidden = true;
  state.transfer = true;
  const polling = (async () => {
    while (state.transfer) {
      try {
        const p = await api("/api/progress");
        if (p.total) {
          bar.max = p.total;
          bar.value = p.done;
          text.textContent = p.done + "/" + p.total + " " + p.step + " " + p.what;
        }
      } catch (e) { /* the end tells */ }
      await new Promise(r => setTimeout(r, 150));
    }
  })();
  try { followJob((await api(path, body)).job); } catch (e) {
    state.transfer = false;
    $("dialog-cancel").hidden = false;
    $("dialog-error").textContent = e.message;
  }
  await polling;
}

// The end of an upload or a download: how far it came, what became of each variable.
async function showTransferEnd(job) {
  state.transfer = false;
  const outcome = job.outcome || { variables: [] };
  const bar = $("progress-bar");
  const p = await api("/api/progress").catch(() => ({}));
  if (bar && p.job === job.id && p.total) {
    bar.max = p.total;
    bar.value = p.done;
    $("progress-text").textContent = p.done + "/" + p.total + " " + p.step + " " + p.what;
  }
  const input = $("dialog-input");
  const kept = bar ? [bar.parentElement] : [];
  input.replaceChildren(...kept);
  const shown = job.kind === "download" ? outcome.variables.filter(v => v.state !== "unchanged") : [];
  if (shown.length)
    input.append(downloadTable(shown, [["Variable", "label", v => v.label], ["", "state", v => v.state],
                                       ["", "value", v => v.outcome]]));
  const summary = job.kind === "download"
    ? (job.result === "downloaded" ? counted(shown.length, "value") + " written and read back as stored" : job.error)
    : (job.result === "uploaded" ? outcome.summary : job.error);
  input.append(element("p", { id: "transfer-summary", class: job.result === "failed" ? "error" : "" }, summary));
  if ($("dialog").hidden) $("dialog").hidden = false;
  $("dialog-title").textContent = (job.kind === "download" ? "Download " : "Upload ") +
    (job.result === "failed" ? "failed" : "done");
  $("dialog-ok").hidden = true;
  $("dialog-cancel").hidden = false;
  $("dialog-cancel").textContent = "Close";
  dialogCancel = () => hideDialog();
  refresh();
}

async function compare(file) {
  try {
    const result = await api("/api/config/compare", { file });
    $("diff-title").textContent = result.differences.length
      ? counted(result.differences.length, "value") + (result.differences.length === 1 ? " differs" : " differ") +
        " between " + file + " and " + result.against
      : "no differences between " + file + " and " + result.against;
    const rows = [element("tr", {}, element("th", {}, "Menu"), element("th", {}, "Variable"),
                          element("th", {}, file), element("th", {}, result.against))];
    for (const d of result.differences)
      rows.push(element("tr", { class: "differs", "data-name": d.variable }, element("td", {}, d.menu),
                        element("td", {}, d.label), element("td", { class: "value" }, d.stored),
                        element("td", { class: "value" }, d.now)));
    $("diff-table").tBodies[0].replaceChildren(...rows);
  } catch (e) { notice(e.message, true); }
}

// A name without its ending gets ".json", as the folder holds them.
const withJson = name => /\.json$/i.test(name) ? name : name + ".json";

async function save(file, force) {
  try {
    let saved;
    try { saved = await api("/api/config/save", { file, force }); } catch (e) {
      if (e.status !== 409 || !confirm(e.message + "\nReplace it?")) throw e;
      saved = await api("/api/config/save", { file, force: true });
    }
    notice("saved " + saved.values + " values to " + saved.file);
    await showConfigs();
  } catch (e) { notice(e.message, true); }
}
$("save-form").addEventListener("submit", async ev => {
  ev.preventDefault();
  const name = $("save-name").value.trim();
  if (!name) return notice("name the file to save to", true);
  const file = withJson(name);
  $("save-name").value = file;
  await save(file, false);
});
// A configuration's own Save writes it back to its file.
$("save-own").addEventListener("click", () => save(config || state.info.file, true));
$("print").addEventListener("click", () =>
  window.open("/api/config/print" + (config ? "?config=" + encodeURIComponent(config) : ""), "_blank"));
$("upload").addEventListener("click", () => upload());
$("download-opened").addEventListener("click", () => download(""));

// ---- views ----

function showView(view) {
  for (const b of document.querySelectorAll("#views button")) b.classList.toggle("active", b.dataset.view === view);
  for (const s of document.querySelectorAll(".view")) s.hidden = s.id !== view;
  if (view === "status") showStatus();  // then again with the header, every few seconds
  if (view === "methods") showMethods();
  if (view === "menus") showMenu();
  if (view === "configs") showConfigs();
  Trend.visible(view === "trend");
}
for (const b of document.querySelectorAll("#views button")) b.addEventListener("click", () => showView(b.dataset.view));

// Labels, choices and texts in the language chosen for this window.
state.language = sessionStorage.getItem("language") || "";
$("language").addEventListener("change", () => {
  state.language = $("language").value;
  sessionStorage.setItem("language", state.language);
  state.labels = {};
  showTree();
  showView(document.querySelector(".view:not([hidden])").id);
});

async function start() {
  try {
    if (addressToken) {
      const traded = await fetch("/api/session", { method: "POST", body: "{}",
        headers: { "X-Token": addressToken, "Content-Type": "application/json" } });
      if (!traded.ok) throw new ApiError(traded.status, await traded.json().catch(() => ({})));
    }
    if (config) await api("/api/config/open", { file: config });
    state.info = await api("/api/info");
  } catch (e) {
    notice(e.status === 401 || e.status === 403 ? "open the address ddhost ui printed (with its token)" : e.message, true);
    return;
  }
  state.labels = {};
  state.path = [state.info.root];
  const languages = $("language");
  languages.replaceChildren(...state.info.languages.map(l => element("option", { value: l }, l)));
  languages.value = state.language || state.info.language;
  if (state.info.online) {
    await updateHeader();
    setInterval(updateHeader, 3000);
  } else $("device").textContent = "configuration " + state.info.file;
  if (config) document.title = config + " — " + document.title;
  for (const id of ["methods-tab", "status-tab", "trend-tab", "read-menu", "upload"]) $(id).hidden = !state.info.online;
  $("download-opened").hidden = state.info.online || !state.info.has_device;
  // The configuration view's buttons say what they do in this window.
  if (!state.info.online) {
    $("save-own").hidden = false;
    $("save-own").textContent = "Save " + (config || state.info.file);
    $("save-label").textContent = "Save a copy as";
    $("save-as").textContent = "Save the copy";
    $("print").textContent = "Print this configuration";
  } else {
    $("print").textContent = "Print the device's values";
  }
  Trend.init(api);
  showTree();
  await showMenu();
  if (!state.info.online) showUnsaved();
  watch();
}
start();
