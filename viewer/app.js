"use strict";
// The page: everything from the package is put into the document as text (textContent),
// never as markup; the report alone is shown as the HTML it is, in a frame without scripts.

const $ = (id) => document.getElementById(id);
const state = { blob: null, inner: null, entries: [], byName: new Map(), manifest: null, leads: [],
                rows: [], shown: [], sel: -1, notes: [], timing: {} };

function el(tag, props = {}, ...children) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(props)) {
    if (k === "class") e.className = v;
    else if (k === "on") for (const [ev, f] of Object.entries(v)) e.addEventListener(ev, f);
    else e[k] = v;
  }
  for (const c of children) if (c != null) e.append(c instanceof Node ? c : String(c));
  return e;
}

// Control characters and direction overrides in names from the examined machine would
// hide or reorder what the reader sees; they are shown as visible symbols instead.
function visible(text, keepLines = false) {
  return String(text).replace(/[\u0000-\u001f\u007f\u202a-\u202e\u2066-\u2069]/g, (c) => {
    if (keepLines && (c === "\n" || c === "\t" || c === "\r")) return c;
    const code = c.charCodeAt(0);
    return code < 0x100 ? `\\x${code.toString(16).toUpperCase().padStart(2, "0")}`
                        : `\\u${code.toString(16).toUpperCase()}`;
  });
}

const sizeText = (n) => !Number.isFinite(n) ? "?" : n < 1024 ? `${n} B` : n < 1048576 ? `${(n / 1024).toFixed(1)} KiB`
  : n < 1073741824 ? `${(n / 1048576).toFixed(1)} MiB` : `${(n / 1073741824).toFixed(2)} GiB`;
const timeText = (t) => new Date(t).toISOString().replace("T", " ").replace(/\.000Z$/, "").replace(/Z$/, "");

function setStatus(text) { $("status").textContent = text; $("status").title = text; }

// ---- opening ----

function showError(text) { $("error").textContent = text; }

async function keyFileText(file) {
  const text = await file.slice(0, 64 * 1024).text();
  const found = text.match(/quillmor-key-[A-Za-z0-9_-]+/);
  return found ? found[0] : text;
}

async function openChosen() {
  showError("");
  const file = $("packageFile").files[0] || state.dropped;
  if (!file) return showError("Choose the package file first.");
  let secret = $("secret").value;
  const keyFile = $("keyFile").files[0];
  if (!secret.trim() && keyFile) secret = await keyFileText(keyFile);
  if (!secret.trim()) return showError("Give the password, or the private key for a sealed package.");
  // Browsers give Web Crypto only to pages from disk or https.
  if (!globalThis.crypto?.subtle || typeof DecompressionStream !== "function")
    return showError("This browser cannot decrypt here: open the page from disk or over https, in a current Chromium or Firefox.");
  $("open").disabled = true;
  $("progress").hidden = false;
  const started = performance.now();
  try {
    const inner = await openPackage(file, secret, (done, total) => {
      $("bar").value = done / total;
      $("progressText").textContent = `checking the authentication code: ${sizeText(done)} of ${sizeText(total)}`;
    });
    state.timing.checked = performance.now() - started;
    $("progressText").textContent = "reading the inner archive";
    let entries;
    try {
      entries = await readDirectory(inner);
    } catch (e) {
      throw refuse(`${messages.damaged} (${e.message})`);
    }
    state.blob = file;
    state.inner = inner;
    state.entries = entries;
    for (const e of entries) state.byName.set(e.name, e);
    await showPackage(file, started);
  } catch (e) {
    $("progress").hidden = true;
    showError(e instanceof openError ? `Cannot open the package: ${e.message}.`
                                     : `Cannot open the package: ${e.message || e}`);
  } finally {
    $("open").disabled = false;
  }
}

async function readJSON(name, limit = 64 * 1024 * 1024) {
  const e = state.byName.get(name);
  if (!e) return { missing: true };
  if (e.size > limit) return { error: `${name} is ${sizeText(e.size)}, more than this page reads` };
  try {
    const { bytes } = await entryHead(state.inner, e, limit);
    return { value: JSON.parse(new TextDecoder().decode(bytes)) };
  } catch (err) {
    return { error: `${name}: ${err.message}` };
  }
}

async function showPackage(file, started) {
  $("opener").hidden = true;
  $("again").hidden = false;
  $("viewer").hidden = false;
  $("packageName").textContent = visible(file.name) + (state.inner.sealed ? " (sealed to a key)" : "");
  const leads = await readJSON("leads.json");
  renderLeads(leads);
  state.timing.firstLead = performance.now() - started;
  $("tabs").querySelector("[data-view=leads]").focus();
  const manifest = await readJSON("manifest.json");
  state.manifest = manifest.value && typeof manifest.value === "object" ? manifest.value : null;
  renderFiles();
  renderManifest(manifest);
  await renderReport();
  setStatus("building the timeline…");
  await buildTimeline();
  state.timing.timeline = performance.now() - started;
  setStatus([`${state.entries.length} files, ${sizeText(state.inner.size)} inside`, ...state.notes].join(" · "));
  document.body.dataset.ready = "true";
}

// ---- leads ----

const levels = ["high", "medium", "low"];

function renderLeads(result) {
  const view = $("view-leads");
  view.replaceChildren();
  if (result.missing) return view.append(el("p", { class: "warning" }, "This package has no leads.json."));
  if (result.error) return view.append(el("p", { class: "warning" }, visible(result.error)));
  const leads = Array.isArray(result.value) ? result.value.filter((l) => l && typeof l === "object") : [];
  state.leads = leads;
  const rank = (l) => { const i = levels.indexOf(l.level); return i < 0 ? 3 : i; };
  const sorted = leads.map((l, i) => [l, i]).sort((a, b) => rank(a[0]) - rank(b[0]) || a[1] - b[1]).map((x) => x[0]);
  $("leadCount").textContent = String(leads.length);
  const summary = el("div", { class: "summary" });
  for (const level of levels) {
    const n = leads.filter((l) => l.level === level).length;
    summary.append(el("span", { class: `pill level-${level}` }, `${n} ${level}`));
  }
  view.append(summary);
  if (!leads.length) view.append(el("p", { class: "muted" }, "The rules found nothing to look at first. The timeline and the files still hold everything collected."));
  for (const l of sorted) {
    const level = levels.includes(l.level) ? l.level : "low";
    const card = el("article", { class: `lead ${level}` },
      el("h3", {}, el("span", { class: `pill level-${level}` }, visible(l.level ?? "")), visible(l.title ?? "")));
    if (l.why) card.append(el("p", { class: "why" }, visible(l.why)));
    const evidence = Array.isArray(l.evidence) ? l.evidence : [];
    if (evidence.length) card.append(el("ul", {}, ...evidence.map((line) => el("li", { class: "mono" }, visible(line)))));
    if (typeof l.file === "string" && l.file) {
      const known = state.byName.has(l.file);
      card.append(el("div", { class: "file" }, "Details in ",
        known ? el("button", { class: "linkish mono", type: "button", on: { click: () => { selectView("files"); showEntry(l.file); } } }, visible(l.file))
              : el("code", {}, visible(l.file))));
    }
    view.append(card);
  }
}

// ---- report ----

async function renderReport() {
  const e = state.byName.get("report.html");
  const note = $("reportNote");
  if (!e) { note.textContent = "This package has no report.html."; return; }
  if (e.size > 64 * 1024 * 1024) { note.textContent = `report.html is ${sizeText(e.size)}, too large to show here.`; return; }
  try {
    const { bytes } = await entryHead(state.inner, e, 64 * 1024 * 1024);
    // The frame has an empty sandbox (no scripts, no forms, its own origin) and inherits
    // this page's content policy, so the report cannot reach the network either.
    $("report").srcdoc = new TextDecoder().decode(bytes);
  } catch (err) {
    note.textContent = visible(err.message);
  }
}

// ---- timeline ----

// Which fields of which records are times, and their labels: the data file that the
// program's timeline command reads too. Both make the same rows from it, by the same rules
// written twice.
const timeFields = __TIME_FIELDS__;
const maxRows = 2000000;
const stampPattern = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.(\d+))?(?:Z|([+-])(\d{2}):(\d{2}))$/;
const firstMicros = -11644473600e6;  // 1601 begins, and Windows' times with it
const lastMicros = 253402300800e6;  // the year 10000 begins

// Microseconds since 1970 (negative before it) of an RFC 3339 time, further digits cut off;
// null for any other value, a date that does not exist, or a time outside 1601 to 9999. A
// record leaves a time that is not there empty; a file table's time set back is a time.
function stampMicros(v) {
  if (typeof v !== "string" || v.length < 20 || v.length > 35) return null;
  const m = stampPattern.exec(v);
  if (!m) return null;
  const [y, mo, d, h, mi, s] = m.slice(1, 7).map(Number);
  const leap = y % 4 === 0 && (y % 100 !== 0 || y % 400 === 0);
  const days = [31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];
  if (mo < 1 || mo > 12 || d < 1 || d > days[mo - 1] || h > 23 || mi > 59 || s > 59) return null;
  let offset = 0;
  if (m[8]) {
    const oh = Number(m[9]), om = Number(m[10]);
    if (oh > 23 || om > 59) return null;
    offset = (m[8] === "-" ? -1 : 1) * (oh * 60 + om) * 60;
  }
  const day = new Date(0);
  day.setUTCFullYear(y, mo - 1, d);  // not Date.UTC, which takes years 0 to 99 as 1900 to 1999
  const seconds = day.getTime() / 1000 + h * 3600 + mi * 60 + s - offset;
  const micros = seconds * 1e6 + Number(((m[7] || "") + "000000").slice(0, 6));
  return micros >= firstMicros && micros < lastMicros ? micros : null;
}

function isoMicros(us) {
  const fraction = ((us % 1e6) + 1e6) % 1e6;  // after the second, also before 1970
  return new Date((us - fraction) / 1000).toISOString().slice(0, 19) +
    (fraction ? "." + String(fraction).padStart(6, "0") : "") + "Z";
}

const valueText = (x) => typeof x === "string" ? x : x === null ? "" : JSON.stringify(x);

function recordMessage(record, skip) {
  const parts = [];
  for (const [k, v] of Object.entries(record)) {
    if (k === skip || v === null || v === "" || typeof v === "object" && !Array.isArray(v)) continue;
    parts.push(`${k}=${Array.isArray(v) ? v.map(valueText).join(",") : valueText(v)}`);
  }
  const text = parts.join("; ");
  if (text.length <= 2000) return text;
  // Never half of a surrogate pair.
  const end = text.charCodeAt(1999) >= 0xd800 && text.charCodeAt(1999) <= 0xdbff ? 1999 : 2000;
  return text.slice(0, end) + "…";
}

// One row per time field of the record, labelled as fields (name to label) says; fields null
// means every top-level time counts, with only its name to say what it is.
function addRows(record, kind, file, fields) {
  if (!record || typeof record !== "object" || Array.isArray(record)) return;
  for (const [k, v] of Object.entries(record)) {
    if (fields && !Object.hasOwn(fields, k)) continue;
    const us = stampMicros(v);
    if (us === null || state.rows.length >= maxRows) continue;
    const message = visible(recordMessage(record, k));
    const desc = fields ? fields[k] : k;
    state.rows.push({ t: Math.floor(us / 1000), us, kind, desc, message, file, host: state.host,
                      hay: `${message}\n${kind}\n${desc}\n${file}`.toLowerCase() });
  }
}

async function buildTimeline() {
  state.rows = [];
  const skippedNotes = [];
  const m = state.manifest;
  const host = m && m.host && typeof m.host === "object" ? m.host : {};
  state.host = typeof host.hostname === "string" ? host.hostname : "";
  // The AI folder holds masked copies of the same records; they would only double the rows.
  const sources = state.entries.filter((e) => /\.jsonl$/i.test(e.name) && !e.name.startsWith("ai/"));
  for (const e of sources) {
    const name = e.name.replace(/\.jsonl$/i, "");
    const fields = Object.hasOwn(timeFields.records, name) ? timeFields.records[name] : null;
    const kind = visible(name);
    try {
      const { skipped, cut } = await entryLines(state.inner, e, (line) => {
        try { addRows(JSON.parse(line), kind, e.name, fields); } catch { /* a broken line is left out */ }
      });
      if (skipped) skippedNotes.push(`${visible(e.name)}: ${skipped} overlong lines left out`);
      if (cut) skippedNotes.push(`${visible(e.name)}: read only its first ${sizeText(cut)}`);
    } catch (err) {
      skippedNotes.push(visible(err.message));
    }
  }
  for (const { field, event, label } of m ? timeFields.manifest : []) {
    const path = field.split(".");
    let value = m;
    for (const step of path) value = value && typeof value === "object" && Object.hasOwn(value, step) ? value[step] : undefined;
    const last = path[path.length - 1];
    if (typeof value === "string") addRows({ [last]: value, event, host: state.host }, "collection", "manifest.json", { [last]: label });
  }
  state.rows.sort((a, b) => b.t - a.t);
  const kinds = [...new Set(state.rows.map((r) => r.kind))].sort();
  $("tlKind").replaceChildren(el("option", { value: "" }, "every kind"), ...kinds.map((k) => el("option", { value: k }, k)));
  state.notes = skippedNotes;
  applyFilter();
}

function fromInput(id) {
  const v = $(id).value;
  if (!v) return null;
  const t = Date.parse(v.length === 16 ? v + ":00Z" : v + "Z");
  return Number.isNaN(t) ? null : t;
}

function applyFilter() {
  const text = $("tlText").value.trim().toLowerCase();
  const kind = $("tlKind").value;
  const from = fromInput("tlFrom"), to = fromInput("tlTo");
  state.shown = state.rows.filter((r) => (!kind || r.kind === kind) && (from === null || r.t >= from) &&
                                         (to === null || r.t <= to) && (!text || r.hay.includes(text)));
  $("rowCount").textContent = String(state.rows.length);
  $("tlShown").textContent = `${state.shown.length} of ${state.rows.length} rows`;
  $("tlSpacer").style.height = `${state.shown.length * rowHeight}px`;
  $("tlRows").scrollTop = 0;
  state.sel = -1;
  $("tlDetail").hidden = true;
  drawRows();
}

const rowHeight = 26;
let drawn = [];

// Only the rows in sight are in the document, so 200,000 rows scroll as easily as 20.
function drawRows() {
  const box = $("tlRows");
  const first = Math.max(0, Math.floor(box.scrollTop / rowHeight) - 10);
  const last = Math.min(state.shown.length, Math.ceil((box.scrollTop + box.clientHeight) / rowHeight) + 10);
  for (const d of drawn) d.remove();
  drawn = [];
  for (let i = first; i < last; i++) {
    const r = state.shown[i];
    const row = el("div", { class: i === state.sel ? "tlRow sel" : "tlRow", title: r.message,
                            on: { click: () => { state.sel = i; showDetail(r); drawRows(); } } },
      el("span", { class: "mono" }, timeText(r.t)), el("span", {}, r.kind), el("span", {}, r.desc),
      el("span", { class: "mono" }, r.message));
    row.style.top = `${i * rowHeight}px`;
    box.append(row);
    drawn.push(row);
  }
}

function showDetail(r) {
  $("tlDetail").hidden = false;
  $("tlDetail").textContent = `${timeText(r.t)}  ${r.kind}  ${r.desc}  (${visible(r.file)})\n${r.message}`;
}

function exportText(format, rows = state.shown) {
  const fields = (r) => [r.message, isoMicros(r.us), r.desc, r.us, r.kind, r.file, r.host];
  if (format === "jsonl") {
    return rows.map((r) => JSON.stringify({ message: r.message, datetime: isoMicros(r.us), timestamp_desc: r.desc,
                                            timestamp: r.us, kind: r.kind, source_file: r.file, host: r.host })).join("\n") + (rows.length ? "\n" : "");
  }
  // A text that begins like a formula would run in a spreadsheet; a quote mark keeps it text.
  // The timestamp, a number of ours, stays a number.
  const cell = (v) => {
    let s = String(v);
    if (typeof v === "string" && formulaStarts.includes(s.charAt(0))) s = "'" + s;
    return `"${s.replace(/"/g, '""')}"`;
  };
  const lines = ["message,datetime,timestamp_desc,timestamp,kind,source_file,host"];
  for (const r of rows) lines.push(fields(r).map(cell).join(","));
  return lines.join("\r\n") + "\r\n";
}

// How a formula begins, from the table that the program's CSV follows too.
const formulaStarts = __CSV_FORMULA_STARTS__;

function download(name, text, type) {
  const url = URL.createObjectURL(new Blob([text], { type }));
  const a = el("a", { href: url, download: name });
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

function exportBase() {
  return (state.blob?.name || "package").replace(/\.zip$/i, "") + "-timeline";
}

// ---- files ----

function manifestItems() {
  const files = state.manifest && Array.isArray(state.manifest.files) ? state.manifest.files : [];
  return files.filter((f) => f && typeof f === "object" && typeof f.path === "string");
}

function renderFiles() {
  const filter = $("fileFilter").value.trim().toLowerCase();
  const list = $("fileList");
  list.replaceChildren();
  for (const e of state.entries) {
    if (filter && !e.name.toLowerCase().includes(filter)) continue;
    list.append(el("li", {}, el("button", { type: "button", class: e.name === state.current ? "current" : "",
                                            on: { click: () => showEntry(e.name) } },
      el("span", { class: "name mono" }, visible(e.name)), el("span", { class: "muted" }, sizeText(e.size)))));
  }
}

function jsonlTable(lines) {
  const records = [];
  for (const line of lines) {
    try { const v = JSON.parse(line); if (v && typeof v === "object" && !Array.isArray(v)) records.push(v); } catch { /* shown as text below */ }
  }
  const columns = [];
  for (const r of records.slice(0, 500)) for (const k of Object.keys(r)) if (!columns.includes(k)) columns.push(k);
  const cellText = (v) => v === undefined ? "" : typeof v === "string" ? v : JSON.stringify(v);
  return el("table", {}, el("thead", {}, el("tr", {}, ...columns.map((c) => el("th", {}, visible(c))))),
    el("tbody", {}, ...records.map((r) => el("tr", {}, ...columns.map((c) => el("td", { class: "mono" }, visible(cellText(r[c]))))))));
}

async function showEntry(name) {
  state.current = name;
  renderFiles();
  const box = $("entry");
  const e = state.byName.get(name);
  const item = manifestItems().find((f) => f.path === name);
  box.replaceChildren(el("h2", { class: "mono" }, visible(name)));
  const facts = el("dl", { class: "facts" }, el("dt", {}, "size"), el("dd", {}, `${sizeText(e.size)} (${e.size} bytes)`));
  if (item?.source) facts.append(el("dt", {}, "source"), el("dd", { class: "mono" }, visible(item.source)));
  if (item?.modified) facts.append(el("dt", {}, "modified"), el("dd", {}, visible(item.modified)));
  if (item?.sha256) facts.append(el("dt", {}, "SHA-256"), el("dd", { class: "mono" }, visible(item.sha256)));
  if (item?.truncated) facts.append(el("dt", {}, "cut short"), el("dd", { class: "warning" }, visible(item.truncated)));
  box.append(facts);
  if (/^samples\//i.test(name)) {
    box.append(el("p", { class: "warning" }, "A copy of a suspicious file. It may be malware, so this page never opens it; only its name, size and SHA-256 are shown."));
    return;
  }
  const limit = 2 * 1024 * 1024;
  try {
    if (/\.jsonl$/i.test(name)) {
      const lines = [];
      const { bytes, cut } = await entryHead(state.inner, e, limit);
      const text = new TextDecoder().decode(bytes);
      for (const line of text.split("\n")) if (line.trim() && lines.length < 5000) lines.push(line);
      if (cut || lines.length >= 5000) box.append(el("p", { class: "muted" }, "The first records only; the timeline holds them all."));
      box.append(jsonlTable(cut ? lines.slice(0, -1) : lines));
      return;
    }
    const { bytes, cut } = await entryHead(state.inner, e, limit);
    let text;
    if (bytes[0] === 0xff && bytes[1] === 0xfe) text = new TextDecoder("utf-16le").decode(bytes);
    else if (bytes.subarray(0, 4096).includes(0)) {
      box.append(el("p", { class: "muted" }, "A binary file; its first bytes:"));
      text = Array.from(bytes.subarray(0, 1024), (b) => b.toString(16).padStart(2, "0")).join(" ");
    } else text = new TextDecoder().decode(bytes);
    if (/\.json$/i.test(name) && !cut) {
      try { text = JSON.stringify(JSON.parse(text), null, 1); } catch { /* shown as it is */ }
    }
    if (cut) box.append(el("p", { class: "muted" }, `The first ${sizeText(limit)} only.`));
    box.append(el("pre", { class: "text" }, visible(text, true)));
  } catch (err) {
    box.append(el("p", { class: "warning" }, visible(err.message)));
  }
}

// ---- manifest ----

function renderManifest(result) {
  const view = $("view-manifest");
  view.replaceChildren();
  if (result.missing) view.append(el("p", { class: "warning" }, "This package has no manifest.json."));
  if (result.error) view.append(el("p", { class: "warning" }, visible(result.error)));
  const m = state.manifest;
  if (!m) return;
  const facts = el("dl", { class: "facts" });
  const host = m.host && typeof m.host === "object" ? m.host : {};
  for (const [label, value] of [["program", m.program], ["computer", host.hostname], ["system", host.os],
                                ["case", m.case], ["started", m.started], ["finished", m.finished],
                                ["days", m.days], ["administrator", m.administrator]]) {
    if (value === undefined || value === "") continue;
    facts.append(el("dt", {}, label), el("dd", {}, visible(typeof value === "string" ? value : JSON.stringify(value))));
  }
  view.append(facts);
  const steps = Array.isArray(m.steps) ? m.steps.filter((s) => s && typeof s === "object") : [];
  if (steps.length) {
    view.append(el("h3", { class: "section" }, "Steps"));
    const cell = (v) => el("td", {}, visible(Array.isArray(v) ? v.join("\n") : v ?? ""));
    view.append(el("table", {}, el("thead", {}, el("tr", {}, ...["step", "state", "took", "found", "trouble"].map((h) => el("th", {}, h)))),
      el("tbody", {}, ...steps.map((s) => el("tr", {}, cell(s.name), cell(s.state), cell(s.took), cell(s.found), cell(s.trouble))))));
  }
  const items = manifestItems();
  const check = el("button", { type: "button", id: "checkAll", on: { click: () => checkAll() } }, "Check every SHA-256");
  view.append(el("h3", { class: "section" }, `Files (${items.length})`), el("div", { class: "row" }, check, el("span", { id: "checkNote", class: "muted" })));
  const body = el("tbody");
  for (const f of items) {
    const entry = state.byName.get(f.path);
    const result = el("td", { class: "check muted" }, "SHA-256 not checked yet");
    if (!entry) Object.assign(result, { className: "check bad", textContent: "✗ missing from the archive" });
    else if (entry.size !== f.size) Object.assign(result, { className: "check bad", textContent: `✗ the archive holds ${entry.size} bytes` });
    f.cell = result;
    body.append(el("tr", {}, el("td", { class: "mono" }, visible(f.path)), el("td", {}, sizeText(f.size)),
      el("td", { class: "mono" }, visible(f.source ?? "")), el("td", {}, visible(f.truncated ?? "")), result));
  }
  const listed = new Set(items.map((f) => f.path));
  for (const e of state.entries) {
    if (e.name === "manifest.json" || listed.has(e.name)) continue;
    body.append(el("tr", {}, el("td", { class: "mono" }, visible(e.name)), el("td", {}, sizeText(e.size)), el("td"), el("td"),
      el("td", { class: "check bad" }, "not in the manifest")));
  }
  view.append(el("table", { id: "manifestTable" }, el("thead", {}, el("tr", {}, ...["file", "size", "source", "cut short", "check"].map((h) => el("th", {}, h)))), body));
}

async function checkAll() {
  const items = manifestItems().filter((f) => state.byName.has(f.path));
  let good = 0, bad = 0;
  $("checkAll").disabled = true;
  for (const f of items) {
    f.cell.textContent = "checking…";
    try {
      const sum = await entrySHA256(state.inner, state.byName.get(f.path));
      const ok = sum === f.sha256;
      f.cell.textContent = ok ? "✓ SHA-256 matches" : "✗ SHA-256 differs";
      f.cell.className = ok ? "check ok" : "check bad";
      ok ? good++ : bad++;
    } catch (err) {
      f.cell.textContent = "✗ " + visible(err.message);
      f.cell.className = "check bad";
      bad++;
    }
    $("checkNote").textContent = `${good} match, ${bad} do not`;
  }
  $("checkAll").disabled = false;
  document.body.dataset.checked = `${good}/${bad}`;
}

// ---- views, theme, keyboard ----

function selectView(name) {
  for (const tab of $("tabs").querySelectorAll("[role=tab]")) {
    const on = tab.dataset.view === name;
    tab.setAttribute("aria-selected", String(on));
    tab.tabIndex = on ? 0 : -1;
    $(`view-${tab.dataset.view}`).hidden = !on;
  }
  if (name === "timeline") drawRows();
}

function setTheme(theme) {
  document.documentElement.dataset.theme = theme;
  $("theme").textContent = theme === "dark" ? "Light" : "Dark";
}

function wire() {
  setTheme(matchMedia("(prefers-color-scheme: dark)").matches ? "dark" : "light");
  $("again").addEventListener("click", () => location.reload());
  $("theme").addEventListener("click", () => setTheme(document.documentElement.dataset.theme === "dark" ? "light" : "dark"));
  $("open").addEventListener("click", openChosen);
  $("secret").addEventListener("keydown", (ev) => { if (ev.key === "Enter") openChosen(); });
  $("packageFile").addEventListener("change", () => { state.dropped = null; $("chosen").textContent = ""; });
  $("keyFile").addEventListener("change", () => { $("keyChosen").textContent = $("keyFile").files[0] ? visible($("keyFile").files[0].name) : ""; });
  const drop = $("drop");
  document.addEventListener("dragover", (ev) => { ev.preventDefault(); drop.classList.add("over"); });
  document.addEventListener("dragleave", () => drop.classList.remove("over"));
  document.addEventListener("drop", (ev) => {
    ev.preventDefault();
    drop.classList.remove("over");
    const f = ev.dataTransfer.files[0];
    if (!f) return;
    // A key file is small text; anything else dropped is taken for the package.
    const asPackage = () => { state.dropped = f; $("packageFile").value = ""; $("chosen").textContent = visible(f.name); };
    if (f.size > 4096) return asPackage();
    keyFileText(f).then((t) => { if (t.startsWith("quillmor-key-")) $("secret").value = t; else asPackage(); });
  });
  const tabs = [...$("tabs").querySelectorAll("[role=tab]")];
  for (const tab of tabs) {
    tab.addEventListener("click", () => selectView(tab.dataset.view));
    tab.addEventListener("keydown", (ev) => {
      const i = tabs.indexOf(tab);
      const next = ev.key === "ArrowRight" ? tabs[(i + 1) % tabs.length] : ev.key === "ArrowLeft" ? tabs[(i + tabs.length - 1) % tabs.length] : null;
      if (next) { selectView(next.dataset.view); next.focus(); ev.preventDefault(); }
    });
  }
  let pending;
  const later = () => { clearTimeout(pending); pending = setTimeout(applyFilter, 120); };
  $("tlText").addEventListener("input", later);
  for (const id of ["tlKind", "tlFrom", "tlTo"]) $(id).addEventListener("change", applyFilter);
  $("tlRows").addEventListener("scroll", () => requestAnimationFrame(drawRows));
  $("tlRows").addEventListener("keydown", (ev) => {
    const n = state.shown.length, box = $("tlRows");
    const page = Math.max(1, Math.floor(box.clientHeight / rowHeight) - 1);
    const moves = { ArrowDown: 1, ArrowUp: -1, PageDown: page, PageUp: -page, Home: -n, End: n };
    if (!(ev.key in moves) || !n) return;
    ev.preventDefault();
    state.sel = Math.min(n - 1, Math.max(0, (state.sel < 0 ? -1 : state.sel) + moves[ev.key]));
    if (state.sel * rowHeight < box.scrollTop) box.scrollTop = state.sel * rowHeight;
    else if ((state.sel + 1) * rowHeight > box.scrollTop + box.clientHeight)
      box.scrollTop = (state.sel + 1) * rowHeight - box.clientHeight;
    showDetail(state.shown[state.sel]);
    drawRows();
  });
  window.addEventListener("resize", () => drawRows());
  $("exportJsonl").addEventListener("click", () => download(exportBase() + ".jsonl", exportText("jsonl"), "application/x-ndjson"));
  $("exportCsv").addEventListener("click", () => download(exportBase() + ".csv", exportText("csv"), "text/csv"));
  $("fileFilter").addEventListener("input", renderFiles);
  document.addEventListener("keydown", (ev) => {
    if (ev.key === "/" && !/^(INPUT|SELECT|TEXTAREA)$/.test(document.activeElement.tagName) && !$("viewer").hidden) {
      selectView("timeline");
      $("tlText").focus();
      ev.preventDefault();
    }
  });
}

// What the browser tests reach: the building blocks, to check them against known values.
window.quillmorViewer = {
  state, exportText, selectView, setTheme, applyFilter,
  sha1: (bytes) => hex(new digest(sha1).update(bytes).finish()),
  sha1Compiled: sha1Compiled !== null,
  // The JavaScript rounds, which the page uses where WebAssembly is refused.
  sha1InScript: (bytes) => hex(new digest(sha1With(sha1Rounds)).update(bytes).finish()),
  sha256: (bytes) => hex(new digest(sha256).update(bytes).finish()),
  hmacSha1: (key, bytes) => hex(new hmac(sha1, key).update(bytes).finish()),
  aesBlock: (key, block) => {
    const w = aes.expand(key), out = new Int32Array(4);
    const word = (i) => (block[i] << 24) | (block[i + 1] << 16) | (block[i + 2] << 8) | block[i + 3];
    aes.encrypt(w, word(0), word(4), word(8), word(12), out);
    return Array.from(out, (v) => (v >>> 0).toString(16).padStart(8, "0")).join("");
  },
  crc32: (bytes) => crc32(0, bytes),
  piecewise: (key, bytes) => {
    const m = new hmac(sha1, key), sizes = [1, 7, 65];
    for (let at = 0, i = 0; at < bytes.length; i++) {
      const n = sizes[i % 3];
      m.update(bytes.subarray(at, at + n));
      at += n;
    }
    return hex(m.finish());
  },
  leCTR, digest, hmac,
};

wire();
