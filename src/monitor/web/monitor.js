// The lab monitor's pages: everything comes from the JSON interface of the
// same server; text is always set as text, never as markup.
"use strict";

const POLL_MS = 2000;
// Between two held requests for the next samples: a pause that lets
// samples stored together arrive in one answer.
const FOLLOW_PAUSE_MS = 1000;

function sleep(ms) { return new Promise(r => setTimeout(r, ms)); }

function el(tag, attrs, ...children) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs || {})) {
    if (k === "text") e.textContent = v; else e.setAttribute(k, v);
  }
  for (const c of children) if (c != null) e.append(c);
  return e;
}

async function getJson(url) {
  const r = await fetch(url, { credentials: "same-origin", cache: "no-store" });
  if (!r.ok) throw new Error(url + ": " + r.status);
  return r.json();
}

function num(v, digits) {
  return v == null || !isFinite(v) ? "–" : Number(v).toFixed(digits);
}

function hms(seconds) {
  if (seconds == null) return "–";
  const s = Math.round(seconds), h = Math.floor(s / 3600), m = Math.floor((s % 3600) / 60), r = s % 60;
  return String(h).padStart(2, "0") + ":" + String(m).padStart(2, "0") + ":" + String(r).padStart(2, "0");
}

function testUrl(name) { return "/test/" + encodeURIComponent(name); }
function apiTestUrl(name) { return "/api/tests/" + encodeURIComponent(name); }

// A chart of viscosity, temperature and shear rate against test time, fed
// with sample rows [key, time, temperature, shearRate, viscosity, pH].
class LiveChart {
  constructor(parent, width) {
    this.data = [[], [], [], []];
    this.lastKey = 0;
    this.count = 0;
    const opts = {
      width: width || 900, height: 260,
      scales: { x: { time: false } },
      axes: [
        { label: "Test time (h:mm:ss)", values: (u, v) => v.map(x => hms(x)) },
        { scale: "cP", label: "Viscosity (cP)" },
        { scale: "F", label: "Temperature (°F)", side: 1, grid: { show: false } },
        { scale: "rate", label: "Shear rate (1/s)", side: 1, grid: { show: false } },
      ],
      series: [
        { label: "Time", value: (u, v) => hms(v) },
        { label: "Viscosity cP", scale: "cP", stroke: "#1f6feb", width: 1.5 },
        { label: "Temperature °F", scale: "F", stroke: "#d1242f", width: 1.5 },
        { label: "Shear rate 1/s", scale: "rate", stroke: "#1a7f37", width: 1 },
      ],
    };
    this.plot = new uPlot(opts, this.data, parent);
  }
  append(rows) {
    for (const r of rows) {
      this.data[0].push(r[1]); this.data[1].push(r[4]); this.data[2].push(r[2]); this.data[3].push(r[3]);
      this.lastKey = Math.max(this.lastKey, r[0]);
      this.count++;
    }
    if (rows.length) this.plot.setData(this.data);
  }
  // The next samples after the last one on the chart; with wait, the
  // server holds the request until one is stored (at most that long).
  async follow(name, wait) {
    const batch = await getJson(apiTestUrl(name) + "/samples?after=" + this.lastKey + (wait && this.fetched ? "&wait=" + wait : ""));
    this.fetched = true;
    this.append(batch.samples);
    this.lastKey = Math.max(this.lastKey, batch.next);
    return batch.samples.length ? batch.samples[batch.samples.length - 1] : null;
  }
}

// ---- the lab page: every station and unit -------------------------------

const cards = new Map();   // "station/unit" -> {root, chart, test}

function valueList(u) {
  const s = u.sample || {};
  const dl = el("dl", { class: "values" });
  const add = (label, value, cls) => { dl.append(el("dt", { text: label }), el("dd", { text: value, class: cls || "" })); };
  add("Step", u.step == null ? "–" : u.rampStep ? u.step + " / ramp step " + u.rampStep : String(u.step));
  add("Test time", hms(u.testSeconds), "test-time");
  add("Planned end", u.plannedEnd || "–");
  add("Temperature °F", num(s.temperature, 1));
  add("Shear rate 1/s", num(s.shearRate, 1));
  add("Viscosity cP", num(s.viscosity, 1));
  add("pH", num(s.pH, 2));
  add("Last sample", s.time == null ? "–" : hms(s.time), "last-time");
  return dl;
}

function unitCard(station, u) {
  const key = station.station + "/" + u.unit;
  let card = cards.get(key);
  if (card && card.test !== u.test) { card.root.remove(); cards.delete(key); card = null; }
  if (!card) {
    const root = el("div", { class: "unit", "data-unit": String(u.unit), "data-test": u.test || "" });
    card = { key, root, test: u.test, chart: null, head: el("h3"), values: el("div"), fault: el("p", { class: "fault" }),
             counter: el("span", { class: "sample-count", text: "0" }),
             firstCount: el("span", { class: "first-count", text: "–" }) };
    const chartBox = el("div", { class: "chart" });
    root.append(card.head, card.values, card.fault, el("p", {}, "Samples on the chart: ", card.counter, " (at page load: ", card.firstCount, ")"), chartBox);
    card.chartBox = chartBox;
    cards.set(key, card);
  }
  card.head.replaceChildren("Unit " + u.unit + " – ",
    u.test ? el("a", { href: testUrl(u.test), class: "test-name", text: u.test }) : "idle",
    " – sequence ", el("span", { class: "sequence", text: u.sequence || "–" }),
    " – ", el("span", { class: "state state-" + (u.state || "").replace(/[^A-Za-z]/g, ""), text: u.state || "" }));
  card.values.replaceChildren(valueList(u));
  card.fault.textContent = (u.fault || "") + (u.silent ? " (station silent since " + (u.heartbeat || "?") + ")" : "");
  return card;
}

// Each chart follows its test on its own: a held request returns as soon as
// a sample is stored, then the next one is asked for.
async function followCard(card, test) {
  while (cards.get(card.key) === card) {
    try {
      await card.chart.follow(test, 20);
      card.counter.textContent = String(card.chart.count);
      if (card.firstCount.textContent === "–") card.firstCount.textContent = String(card.chart.count);
      await sleep(FOLLOW_PAUSE_MS);
    } catch (e) {
      card.fault.textContent = String(e);
      await sleep(POLL_MS);
    }
  }
}

async function refreshLab() {
  const data = await getJson("/api/units");
  const box = document.getElementById("stations");
  const seen = new Set();
  const sections = [];
  for (const st of data.stations) {
    const section = el("div", { class: "station" }, el("h2", { text: "Station " + (st.name || st.station) }));
    for (const u of st.units) {
      const card = unitCard(st, u);
      seen.add(st.station + "/" + u.unit);
      section.append(card.root);
      if (u.test && u.state !== "Interrupted" && u.state !== "InActive" && !card.chart) {
        card.chart = new LiveChart(card.chartBox, Math.min(1100, window.innerWidth - 80));
        followCard(card, u.test);
      }
    }
    sections.push(section);
  }
  for (const [k, c] of cards) if (!seen.has(k)) { c.root.remove(); cards.delete(k); }
  box.replaceChildren(...sections);
  if (!sections.length) box.append(el("p", { text: "No unit is running." }));
  const body = document.querySelector("#interrupted tbody");
  body.replaceChildren(...data.interrupted.map(u => el("tr", {},
    el("td", { class: "text", text: u.station }), el("td", { text: String(u.unit) }),
    el("td", { class: "text" }, el("a", { href: testUrl(u.test), text: u.test })),
    el("td", { class: "text", text: u.sequence || "" }), el("td", { text: hms(u.testSeconds) }))));
  document.getElementById("updated").textContent = "updated " + new Date().toLocaleTimeString();
}

async function refreshTests() {
  const data = await getJson("/api/tests");
  document.getElementById("tests").replaceChildren(...data.tests.map(t =>
    el("li", {}, el("a", { href: testUrl(t.name), text: t.name }), " " + (t.time || "") + " " + (t.researcher || ""))));
}

function loop(fn, ms) {
  const run = async () => {
    try { await fn(); } catch (e) { const u = document.getElementById("updated"); if (u) u.textContent = String(e); }
    setTimeout(run, ms);
  };
  run();
}

// ---- the page of one test --------------------------------------------------

async function showTest() {
  const name = decodeURIComponent(location.pathname.split("/")[2] || "");
  document.title = name + " – Rovudaze lab monitor";
  document.getElementById("title").textContent = name;
  const t = await getJson(apiTestUrl(name));
  const info = el("dl", { class: "values" });
  for (const [k, v] of [["Fluid", t.fluid], ["Started", t.time], ["Researcher", t.researcher], ["Rotor", t.rotor],
                        ["Bob", t.bob], ["Samples", String(t.sampleCount)]])
    info.append(el("dt", { text: k }), el("dd", { text: v || "–" }));
  const adds = t.additives.map(a => a.name + " " + a.concentration + " " + a.unit + (a.lot ? " (lot " + a.lot + ")" : ""));
  document.getElementById("info").replaceChildren(info, el("p", { text: "Additives: " + (adds.join(", ") || "none") }));
  document.getElementById("downloads").replaceChildren(
    el("a", { href: testUrl(name) + "/brief.pdf", text: "Brief report (PDF)" }), " · ",
    el("a", { href: testUrl(name) + "/report.xlsx", text: "Spreadsheet (xlsx)" }), " · ",
    el("a", { href: testUrl(name) + "/samples.csv", text: "Samples (CSV)" }));
  document.getElementById("thinning").textContent = t.thinned
    ? "Showing " + t.samples.length + " of " + t.sampleCount + " samples (every peak and trough kept)." : "";
  const chart = new LiveChart(document.getElementById("chart"), Math.min(1200, window.innerWidth - 60));
  chart.append(t.samples);
  chart.lastKey = Math.max(chart.lastKey, t.lastKey);
  document.querySelector("#ramps tbody").replaceChildren(...t.ramps.map(r => el("tr", {},
    el("td", { text: String(r.ramp) }), el("td", { text: hms(r.closingTime) }), el("td", { text: num(r.temperature, 1) }),
    el("td", { text: num(r.nPrime, 4) }), el("td", { text: num(r.kPrime, 4) }), el("td", { text: num(r.rSquared, 4) }),
    el("td", { text: r.accepted ? num(r.kv, 4) : "–" }), el("td", { text: r.accepted ? num(r.kSlot, 4) : "–" }),
    el("td", { text: r.accepted ? num(r.visc40, 1) : "–" }), el("td", { text: r.accepted ? num(r.visc100, 1) : "–" }),
    el("td", { text: r.accepted ? num(r.visc170, 1) : "–" }), el("td", { text: num(r.pH, 2) }))));
  const est = (fit, key, d) => fit[key] ? num(fit[key].value, d) + " ± " + num(fit[key].ci95, d) : fit.status || "–";
  document.querySelector("#flow tbody").replaceChildren(...t.ramps.map(r => el("tr", {},
    el("td", { text: String(r.ramp) }),
    el("td", { text: est(r.bingham, "yieldStress", 3) }), el("td", { text: est(r.bingham, "plasticViscosity", 4) }),
    el("td", { text: num(r.bingham.rSquared, 4) }),
    el("td", { text: est(r.herschelBulkley, "yieldStress", 3) }), el("td", { text: est(r.herschelBulkley, "consistency", 4) }),
    el("td", { text: est(r.herschelBulkley, "flowIndex", 4) }), el("td", { text: num(r.herschelBulkley.rSquared, 4) }))));
  document.getElementById("gaps").replaceChildren(...(t.interruptions.length ? t.interruptions.map(g =>
    el("li", { text: "from " + hms(g.from) + " (" + (g.fromTime || "?") + ") to " + hms(g.to) + " (" + (g.toTime || "?") + ")" }))
    : [el("li", { text: "none" })]));
  loop(async () => {
    await chart.follow(name, 20);
    document.getElementById("updated").textContent = chart.count + " samples on the chart";
  }, FOLLOW_PAUSE_MS);
}

window.addEventListener("DOMContentLoaded", () => {
  if (document.body.dataset.page === "test") {
    showTest().catch(e => { document.getElementById("updated").textContent = String(e); });
  } else {
    loop(refreshLab, POLL_MS);
    loop(refreshTests, 30000);
  }
});
