// End-to-end test of ddhost ui in a real browser (Debian's chromium driven by
// playwright-core): menus, an edit that the device holds, a refused value,
// method dialogs with cancel, two windows, the status panel and the trend,
// an upload, a configuration saved, opened, edited, compared and downloaded,
// a date, another language and a live display's countdown; the menus' tree,
// methods grouped by menu, the configurations' list and unsaved edits, and
// the page at 600 px.
//
//   node browser_test.mjs DDHOST [SCREENSHOT_FOLDER]
//
// Exits 77 (skipped) when chromium or playwright-core is missing.
import { spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import os from "node:os";
import { createRequire } from "node:module";
import path from "node:path";

const SKIP = 77;
const [ddhost, shots = "."] = process.argv.slice(2);
const chromiumPath = ["/usr/bin/chromium", "/usr/bin/chromium-browser"].find(p => existsSync(p));
if (!chromiumPath) {
  console.log("SKIPPED: chromium is not installed (apt-get install chromium)");
  process.exit(SKIP);
}
let chromium;
try {
  const require = createRequire(import.meta.url);
  ({ chromium } = require("playwright-core"));
} catch {
  console.log("SKIPPED: playwright-core is missing (run .ci/install-deps, or npm ci in tests/ui)");
  process.exit(SKIP);
}

const failures = [];
function check(condition, what) {
  console.log((condition ? "ok   " : "FAIL ") + what);
  if (!condition) failures.push(what);
}

// ddhost ui on a free loopback port: the address it prints.
const folder = mkdtempSync(path.join(os.tmpdir(), "ktx-ui-"));
function startUi(...more) {
  return new Promise((resolve, reject) => {
    const child = spawn(ddhost, ["ui", "--listen", "127.0.0.1:0", "--folder", folder, ...more],
                        { stdio: ["ignore", "pipe", "inherit"] });
    let out = "";
    child.stdout.on("data", chunk => {
      out += chunk;
      const found = out.match(/open (http:\/\/\S+)/);
      if (found) resolve({ child, url: found[1] });
    });
    child.on("exit", code => reject(new Error("ddhost ui ended (" + code + "): " + out)));
  });
}

const { child, url } = await startUi();
check(url.startsWith("http://127.0.0.1:"), "ddhost ui listens on 127.0.0.1: " + url);
const browser = await chromium.launch({ executablePath: chromiumPath, args: ["--no-sandbox"] });
mkdirSync(shots, { recursive: true });
const shot = async (page, name) => page.screenshot({ path: path.join(shots, name) });

let page0 = null;
try {
  const context = await browser.newContext({ viewport: { width: 1000, height: 640 } });
  const page = await context.newPage();
  page0 = page;
  page.setDefaultTimeout(15000);

  // Without the token the page is refused.
  const bare = await context.request.get(new URL("/api/info", url).href);
  check(bare.status() === 401, "an API call without the token is refused (" + bare.status() + ")");

  await page.goto(url);
  // The token leaves the address for a cookie the page's script cannot read.
  await page.locator("#reached").filter({ hasText: "device id" }).waitFor();
  check(!page.url().includes("token"), "the token is gone from the address (" + page.url() + ")");
  check(!(await page.evaluate(() => document.cookie)).includes(new URL(url).searchParams.get("token")),
        "the token's cookie is out of the page's reach");
  // The header: which device, how it is reached, SIMULATED for the built-in one.
  check(await page.locator("#sim-mark").isVisible(), "the simulated transmitter is marked SIMULATED");
  check((await page.locator("#reached").textContent()).includes("the simulated transmitter"),
        "the header says how the device is reached: " + (await page.locator("#reached").textContent()));
  check(/Tag \S+/.test(await page.locator("#device").textContent()), "the header shows the tag");
  check((await page.locator("#answered").textContent()).startsWith("answered "), "the header shows when it answered");
  // The menu's own entries lead on; so does the tree of every menu beside them.
  await page.locator("#entries").getByText("MATRIX GROUP SEL.").click();
  await page.locator("#entries").getByText("CALIBRATION", { exact: true }).click();
  const emptyRow = page.locator('tr[data-name="empty_value"]');
  await emptyRow.locator("td.value").waitFor();
  check((await emptyRow.locator("td.label").textContent()) === "EMPTY CALIBRATION", "CALIBRATION shows EMPTY CALIBRATION");
  check(await page.locator('tr[data-name="measured_parameter"] .readonly').isVisible(), "the measured value is read-only");
  await shot(page, "ui-menus.png");

  // A second window on the same device.
  const other = await context.newPage();
  other.setDefaultTimeout(15000);
  await other.goto(url);
  // The tree reaches CALIBRATION in one click, the breadcrumbs showing the way from the root.
  await other.locator('#nav-tree a[data-menu="CALIBRATION"]').click();
  await other.locator('tr[data-name="empty_value"] td.value').waitFor();
  const crumbs = await other.locator("#path li").allTextContents();
  check(crumbs.length >= 2 && crumbs[crumbs.length - 1] === "CALIBRATION",
        "the tree opens CALIBRATION in one click, with the way there: " + crumbs.join(" › "));
  check(await other.locator('#nav-tree a.current[data-menu="CALIBRATION"]').isVisible(), "the tree marks the menu shown");

  // Out of range: refused with the range shown, nothing written.
  await emptyRow.getByRole("button", { name: "Edit" }).click();
  const field = page.locator("#editor-field");
  await field.waitFor();
  check((await page.locator("#editor-range").textContent()).includes("-9999 .. 9999"), "the editor shows the range");
  await field.fill("12345");
  await page.locator("#dialog-ok").click();
  await page.locator("#dialog-error").filter({ hasText: "-9999 .. 9999" }).waitFor();
  check(true, "an out-of-range value is refused with the range");
  // The server refuses it too, whatever the page lets through.
  const token = new URL(url).searchParams.get("token");
  const forced = await context.request.post(new URL("/api/write", url).href, {
    headers: { "X-Token": token, "X-Window": "test" }, data: { variable: "empty_value", value: "12345" } });
  check(forced.status() === 400 && (await forced.json()).range === "-9999 .. 9999", "the server refuses it with the range");

  // A value written in the page is shown as the device answered it: timed
  // in the page, from the click on OK until the menu shows the new value.
  await field.fill("12.5");
  const writeToShown = await page.evaluate(() => new Promise(resolve => {
    const body = document.querySelector("#entries tbody");
    const shown = () => {
      const cell = body.querySelector('tr[data-name="empty_value"] td.value');
      return cell && cell.textContent === "12.50 %";
    };
    let started = 0;
    const observer = new MutationObserver(() => {
      if (shown()) { observer.disconnect(); resolve(performance.now() - started); }
    });
    observer.observe(body, { childList: true, subtree: true, characterData: true });
    started = performance.now();
    document.getElementById("dialog-ok").click();
  }));
  console.log("write-to-shown: " + Math.round(writeToShown) + " ms");
  check(writeToShown < 1000, "the written value is shown within a second");
  await page.locator("#dialog").waitFor({ state: "hidden" });
  check(await page.locator("#dialog").isHidden(), "the editor closes after the write");
  const seenStart = Date.now();
  await other.locator('tr[data-name="empty_value"] td.value', { hasText: "12.50 %" }).waitFor({ timeout: 1000 });
  console.log("other window shows it after " + (Date.now() - seenStart) + " ms more");
  check(true, "the other window sees the write within a second");
  // Read back from the device: it holds the value.
  await page.getByRole("button", { name: "Read from device" }).click();
  await page.locator("#notice", { hasText: "read " }).waitFor();
  check((await emptyRow.locator("td.value").textContent()) === "12.50 %", "the device holds 12.50 %");

  // A tag written elsewhere is read again and shown in the header.
  const tagWrite = await context.request.post(new URL("/api/write", url).href, {
    headers: { "X-Token": token, "X-Window": "test" }, data: { variable: "tag", value: "tank-7" } });
  check(tagWrite.status() === 200, "the tag is written (" + tagWrite.status() + ")");
  await page.locator("#device", { hasText: "Tag TANK-7" }).waitFor();
  check(true, "the header shows the tag the device now holds (TANK-7)");

  // switch_simulation through its dialog, then a simulated level.
  await page.locator("#methods-tab").click();
  // Tasks grouped by the menu that offers them, with their help; no edit actions.
  const simulationGroup = page.locator(".method-group", { has: page.locator('button[data-method="switch_simulation"]') });
  await simulationGroup.waitFor();
  check((await page.locator(".method-group").count()) >= 2 &&
        (await simulationGroup.locator("h3").textContent()) === "SERVICE/SIMULATION",
        "methods are grouped by menu: switch_simulation under " + (await simulationGroup.locator("h3").textContent()));
  check((await page.locator('button[data-method="pre_edit_empty_calibration"]').count()) === 0,
        "an edit action is not listed as a task");
  check((await page.locator('.method-group[data-menu="menu_Diagnosis"] p.help').textContent()).startsWith("Clear the"),
        "a method comes with its help");
  await page.locator('button[data-method="switch_simulation"]').click();
  await page.locator("#prompt-field").selectOption({ label: "ON" });
  await shot(page, "ui-method-dialog.png");
  await page.locator("#dialog-ok").click();
  await page.locator("#notice", { hasText: "completed" }).waitFor();
  check(true, "switch_simulation ran through its dialog");
  await page.locator('#badges li[data-badge="simulation"]').waitFor();
  check(true, "the header's badge shows the simulation");
  check(await page.locator('#badges li[data-badge="changed"]').isVisible(), "the header's badge shows the configuration changed");
  await shot(page, "ui-header-badges.png");
  await page.locator('button[data-method="sim_level"]').click();
  await page.locator("#prompt-field").fill("50");
  const firstText = await page.locator("#dialog-text").textContent();
  await page.locator("#dialog-ok").click();
  // The next prompt: the same question, showing the level now entered.
  await page.waitForFunction(t => document.getElementById("dialog-text").textContent !== t ||
                                  document.getElementById("prompt-field").value === "50.00", firstText);
  // Meanwhile the other window is told why it cannot write.
  await other.locator("#busy", { hasText: "Another window is running" }).waitFor();
  const blocked = await context.request.post(new URL("/api/write", url).href, {
    headers: { "X-Token": token, "X-Window": "test" }, data: { variable: "empty_value", value: "1" } });
  check(blocked.status() === 409, "a write from another window waits for the method (" + blocked.status() + ")");
  await page.locator("#dialog-cancel").click();
  await page.locator("#notice", { hasText: "stopped" }).waitFor();
  check(true, "sim_level cancelled at its next prompt ends it, the transmitter left simulating");
  await other.locator("#busy").waitFor({ state: "hidden" });

  // The status panel shows the simulation.
  await page.locator("#status-tab").click();
  await page.locator("#status-table td", { hasText: "ON" }).first().waitFor();
  check(true, "the status panel shows simulation ON");
  await shot(page, "ui-status.png");

  // The trend moves: samples arrive once a second.
  await page.locator("#trend-tab").click();
  await page.waitForFunction(() => Number(document.getElementById("trend-canvas").dataset.samples || 0) >= 4,
                             null, { timeout: 20000 });
  check(true, "the trend plots samples");
  await page.locator("#trend-span").selectOption({ label: "1 min" });
  check(await page.locator("#trend-canvas").getAttribute("data-span") === "60000", "the trend's span is 1 min");
  await page.locator("#trend-canvas").hover({ position: { x: 900, y: 100 } });
  await page.locator("#trend-cursor").filter({ hasText: ":" }).waitFor();
  check(true, "the cursor reads out the values: " + (await page.locator("#trend-cursor").textContent()));
  const [exported] = await Promise.all([page.waitForEvent("download"), page.locator("#trend-csv").click()]);
  const csvText = await new Promise((resolve, reject) => exported.createReadStream().then(stream => {
    let text = "";
    stream.on("data", c => { text += c; });
    stream.on("end", () => resolve(text));
    stream.on("error", reject);
  }, reject));
  const csvLines = csvText.trim().split("\n");
  check(csvLines[0].startsWith("time,") && csvLines.length >= 5 &&
        csvLines[1].split(",").length === csvLines[0].split(",").length,
        "the trend exports what it shows as CSV (" + csvLines.length + " lines: " + csvLines[0] + ")");
  await shot(page, "ui-trend.png");

  // Upload from the device again, with its progress bar.
  await page.locator("#configs-tab").click();
  await page.locator("#upload").click();
  await page.locator("#transfer-summary", { hasText: "variables read in" }).waitFor();
  const bar = page.locator("#progress-bar");
  check(Number(await bar.getAttribute("max")) > 1 &&
        (await bar.evaluate(b => b.value === b.max)), "the upload's progress bar runs to its end");
  await page.locator("#dialog-cancel").click();

  // Save the device's configuration, open it, edit it offline and save it
  // under another name.
  await page.locator("#save-name").fill("tank.json");
  await page.locator("#save-form button[type=submit]").click();
  await page.locator('tr[data-file="tank.json"]').waitFor();
  check(existsSync(path.join(folder, "tank.json")), "the configuration is saved");
  const listed = page.locator('tr[data-file="tank.json"]');
  check(/^[0-9A-F]{6}$/.test(await listed.locator("td.device-id").textContent()) &&
        (await listed.locator("td.tag").textContent()) === "TANK-7" &&
        / UTC$/.test(await listed.locator("td.date").textContent()) &&
        (await listed.locator("td.edited").textContent()) === "as read",
        "the list shows the file's date, tag, device id and that it is as read: " + (await listed.textContent()));
  const [edited] = await Promise.all([context.waitForEvent("page"),
                                      page.locator('tr[data-file="tank.json"] button.open').click()]);
  edited.setDefaultTimeout(15000);
  await edited.locator("#device", { hasText: "tank.json" }).waitFor();
  await edited.locator("#entries").getByText("MATRIX GROUP SEL.").click();
  await edited.locator("#entries").getByText("CALIBRATION", { exact: true }).click();
  // An offline menu of the device marks the calibration points read-only.
  await edited.locator('tr[data-name="display_value_at_20_mA"] td.value').waitFor();
  check(await edited.locator('tr[data-name="full_value"] .readonly').isVisible(),
        "offline, FULL CALIBRATION is read-only");
  const offlineRow = edited.locator('tr[data-name="display_value_at_20_mA"]');
  await offlineRow.getByRole("button", { name: "Edit" }).click();
  await edited.locator("#editor-field").fill("80");
  await edited.locator("#dialog-ok").click();
  await offlineRow.locator("td.value", { hasText: "80.00 %" }).waitFor();
  const deviceValue = await (await context.request.get(new URL("/api/variable?name=display_value_at_20_mA", url).href, {
    headers: { "X-Token": token } })).json();
  check(deviceValue.value.trim() === "100.00 %", "the opened configuration is edited offline, the device's value kept (" +
        deviceValue.value + ")");
  await edited.locator("#configs-tab").click();
  // The window tells of its unsaved edit, and its buttons say what they do there.
  await edited.locator("#unsaved").waitFor();
  check((await edited.locator("#save-own").textContent()) === "Save tank.json" &&
        (await edited.locator("#print").textContent()) === "Print this configuration",
        "the configuration's window labels its buttons for what they do there");
  check(await edited.locator('tr[data-file="tank.json"] td.edited', { hasText: "unsaved changes" }).isVisible(),
        "the list shows the opened file's unsaved changes");
  // Save adds ".json" to a name without it.
  await edited.locator("#save-name").fill("tank-edited");
  await edited.locator("#save-form button[type=submit]").click();
  await edited.locator('tr[data-file="tank-edited.json"]').waitFor();
  check(existsSync(path.join(folder, "tank-edited.json")), "Save adds .json to a name without it");
  check((await edited.locator('tr[data-file="tank-edited.json"] td.edited').textContent()).startsWith("edited offline"),
        "the copy is listed as edited offline");
  await edited.locator("#save-own").click();
  await edited.locator("#unsaved").waitFor({ state: "hidden" });
  check(true, "saved under its own name, the configuration has no unsaved changes");

  // Compare it with the device: the edited value differs.
  await page.locator('#configs-tab').click();
  await page.locator('tr[data-file="tank-edited.json"] button.compare').click();
  const differs = page.locator('#diff-table tr.differs[data-name="display_value_at_20_mA"]');
  await differs.waitFor();
  check((await differs.textContent()).includes("80.00 %"), "the comparison highlights the edited value");
  check((await page.locator("#diff-table tr.differs").count()) === 1, "only the edited value differs");
  await shot(page, "ui-compare.png");

  // Download it: the confirmation lists what will be written, then each
  // value's outcome; the device then holds the edited value.
  await page.locator('tr[data-file="tank-edited.json"] button.download').click();
  const planned = page.locator('#download-table tr[data-name="display_value_at_20_mA"]');
  await planned.waitFor();
  const plannedText = await planned.textContent();
  check(plannedText.includes("80.00 %") && plannedText.includes("100.00 %"),
        "the download's confirmation lists display_value_at_20_mA: 80.00 % stored, 100.00 % in the device");
  check((await page.locator("#download-table tr[data-name]").count()) === 1, "only the edited value will be written");
  await shot(page, "ui-download.png");
  await page.locator("#dialog-ok").click();
  await page.locator("#transfer-summary", { hasText: "written" }).waitFor();
  check((await page.locator('#download-table tr.written[data-name="display_value_at_20_mA"]').count()) === 1,
        "the download reports display_value_at_20_mA written");
  await page.locator("#dialog-cancel").click();
  await page.locator('#views button[data-view="menus"]').click();
  await page.getByRole("button", { name: "Read from device" }).click();
  await page.locator('#entries tr[data-name="display_value_at_20_mA"] td.value', { hasText: "80.00 %" }).waitFor();
  check(true, "the device holds the downloaded value (read again: 80.00 %)");

  const [report] = await Promise.all([context.waitForEvent("page"),
    (async () => { await page.locator("#configs-tab").click(); await page.locator("#print").click(); })()]);
  await report.getByText("EMPTY CALIBRATION").first().waitFor();
  check(true, "the print shows the print menu");

  // A date is edited with a date editor.
  await page.locator('#views button[data-view="menus"]').click();
  await page.locator("#path li").first().locator("a").click();
  await page.locator("#entries").getByText("DEVICE DATA", { exact: true }).click();
  const dateRow = page.locator('tr[data-name="date"]');
  await dateRow.getByRole("button", { name: "Edit" }).click();
  check((await page.locator("#editor-field").getAttribute("type")) === "date", "the date's editor is a date field");
  await page.locator("#editor-field").fill("2025-06-30");
  await page.locator("#dialog-ok").click();
  await dateRow.locator("td.value", { hasText: "2025-06-30" }).waitFor();
  check(true, "the date written is shown");

  // Labels in another language.
  await page.locator("#language").selectOption("de");
  await page.locator("#path li", { hasText: "GERAETE DATEN" }).waitFor();
  check(true, "the menu's labels switch to German");
  await page.locator('#nav-tree a[data-menu="device_data"]', { hasText: "GERAETE DATEN" }).waitFor();
  const rootCrumb = await page.locator("#path li").first().textContent();
  check(rootCrumb === (await page.locator('#nav-tree a[data-menu="root_menu"]').textContent()),
        "the breadcrumbs and the tree are in the chosen language (" + rootCrumb + " › GERAETE DATEN)");
  await page.locator("#language").selectOption("en");
  await page.locator("#path li", { hasText: "DEVICE DATA" }).waitFor();

  // A live display: a countdown until its next reading, stopped by the user;
  // its abort then asks whether to reset the value.
  await page.locator("#methods-tab").click();
  await page.locator('button[data-method="temp_value_max_meth"]').click();
  const countdown = page.locator("#countdown");
  await countdown.waitFor();
  const first = await countdown.textContent();
  await page.waitForFunction(f => {
    const c = document.getElementById("countdown");
    return c && c.textContent !== f;
  }, first, { timeout: 5000 });
  check(/^[0-9]+ s$/.test(first) && /^[0-9]+ s$/.test(await countdown.textContent()),
        "the delay counts down (" + first + ", then " + (await countdown.textContent()) + ")");
  check((await page.locator("#repeat-hint").textContent()).includes("until you press Stop"),
        "the repeating display says how to finish it");
  await page.locator("#dialog-cancel").click();
  await page.locator("#prompt-field").selectOption({ label: "No" });
  await page.locator("#dialog-ok").click();
  await page.locator("#notice", { hasText: "MAX. TEMPERATURE" }).waitFor();
  check(true, "the stopped live display ends after its question");

  // At 600 px every tab is within reach and each view opens.
  await page.setViewportSize({ width: 600, height: 800 });
  for (const view of ["menus", "methods", "status", "trend", "configs"]) {
    const tab = page.locator('#views button[data-view="' + view + '"]');
    const box = await tab.boundingBox();
    check(box && box.x >= 0 && box.x + box.width <= 600, "at 600 px the " + view + " tab is within the window");
    await tab.click();
    await page.locator("#" + view).waitFor();
  }
  await page.locator('#views button[data-view="menus"]').click();
  // The tree is folded behind its button: two clicks reach any menu.
  check(await page.locator("#nav-tree").isHidden(), "at 600 px the tree is folded away");
  await page.locator("#nav-toggle").click();
  await page.locator('#nav-tree a[data-menu="CALIBRATION"]').click();
  await page.locator('#entries tr[data-name="empty_value"]').waitFor();
  check(await page.locator("#nav-tree").isHidden(), "at 600 px the tree opens CALIBRATION in two clicks, then folds");
  const editBox = await page.locator("#entries button.edit").first().boundingBox();
  check(editBox && editBox.x + editBox.width <= 600, "at 600 px the Edit buttons are within the window");
  const wide = await page.evaluate(() => document.documentElement.scrollWidth);
  check(wide <= 600, "at 600 px nothing reaches past the window (" + wide + " px wide)");
  await shot(page, "ui-600px.png");

  // The server stops: a banner says since when the values are old, editing waits.
  child.kill("SIGTERM");
  await page.locator("#lost", { hasText: "connection lost" }).waitFor({ timeout: 15000 });
  check((await page.locator("#lost").textContent()).includes("values shown are from "),
        "the banner says since when the values are old: " + (await page.locator("#lost").textContent()));
  check(await page.evaluate(() => getComputedStyle(document.querySelector("#entries button.edit")).pointerEvents === "none"),
        "editing is disabled while the connection is lost");
  await shot(page, "ui-connection-lost.png");
} catch (error) {
  failures.push(String(error));
  console.log("FAIL " + error);
  await page0?.screenshot({ path: path.join(shots, "failure.png") }).catch(() => {});
} finally {
  await browser.close();
  child.kill("SIGTERM");
  rmSync(folder, { recursive: true, force: true });
}
if (failures.length) {
  console.log(failures.length + " failed");
  process.exit(1);
}
console.log("all passed");
