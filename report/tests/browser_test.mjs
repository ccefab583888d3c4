// Opens what mosa-profile writes for people in Debian's Chromium, headless, the way a person would,
// and fails on what a person would see go wrong:
//
//   node browser_test.mjs report REPORT.html SCREENSHOT.png [EMPTY,...]
//   node browser_test.mjs speedscope TRACE.json SCREENSHOT.png
//
// report: the HTML report opened from its file. Fails on any console error or warning, an
// uncaught exception, any request that leaves the file (the page must work offline), a chart
// count other than the page's six, a chart without a drawn SVG or canvas, an SVG chart without
// marks, a canvas left blank, or a tooltip that does not show the exact figure of the library's
// answer carried by the page. The charts named in EMPTY (ids, comma-separated) must instead hold
// a line of text and nothing drawn: their lists are empty in that profile.
//
// speedscope: the trace imported into the speedscope viewer (the npm package's built app, served
// to the page by request interception). Fails on any console error or warning, among them the
// viewer's "Tried to end ..." and "... still open at end of profile" of unbalanced slices, an
// uncaught exception, a request outside the served files, a trace that does not load, a number of
// profiles other than the trace's tracks with slices, or a flame chart left blank.
//
// Both save a screenshot. Exit status 0 when every check holds, 1 otherwise, with one line per
// failed check on standard error.

import { readFile } from 'node:fs/promises';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const chromiumPath = process.env.MOSA_CHROMIUM || '/usr/bin/chromium';
const timeoutMs = 60_000;
const reportCharts = ['chart-kernels', 'chart-kinds', 'chart-activity', 'chart-barriers',
  'chart-wait-tiles', 'chart-late-steps'];
const here = path.dirname(fileURLToPath(import.meta.url));
const speedscopeFolder = path.join(here, '..', 'node_modules', 'speedscope', 'dist', 'release');

const failures = [];
function check(condition, message) {
  if (!condition) failures.push(message);
  return condition;
}

// A fresh browser with its own profile folder, and a page whose console, errors and requests are
// watched from the first moment. speedscope draws with WebGL, which SwiftShader renders in
// software here; the GPU process stays on (no --disable-gpu), since without it Chromium reads
// every WebGL frame back and says so on the console ("GPU stall due to ReadPixels").
async function openBrowser(userDataDir) {
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: chromiumPath,
    headless: true,
    viewport: { width: 1400, height: 1000 },
    args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--disable-quic',
      '--no-first-run', '--disable-background-networking', '--disable-component-update',
      '--disable-sync'],
  });
  const page = context.pages()[0] ?? (await context.newPage());
  page.on('console', (message) => {
    if (message.type() === 'error' || message.type() === 'warning') {
      failures.push(`console ${message.type()}: ${message.text()}`);
    }
  });
  page.on('pageerror', (error) => failures.push(`uncaught exception: ${error.message}`));
  return { context, page };
}

// Counts the pixels of a PNG that differ from its top-left pixel, drawn in the page itself.
async function drawnPixels(page, png) {
  return page.evaluate(async (base64) => {
    const image = new Image();
    image.src = `data:image/png;base64,${base64}`;
    await image.decode();
    const canvas = document.createElement('canvas');
    canvas.width = image.width;
    canvas.height = image.height;
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    const { data } = context.getImageData(0, 0, canvas.width, canvas.height);
    let drawn = 0;
    for (let i = 0; i < data.length; i += 4) {
      if (data[i] !== data[0] || data[i + 1] !== data[1] || data[i + 2] !== data[2]) ++drawn;
    }
    return drawn;
  }, png.toString('base64'));
}

async function checkReport(page, file, empty) {
  const url = pathToFileURL(path.resolve(file)).href;
  await page.route('**/*', (route) => {
    const request = route.request().url();
    if (request === url) return route.continue();
    failures.push(`request outside the file: ${request}`);
    return route.abort();
  });
  await page.goto(url);
  const rendered = await page.waitForSelector('body[data-charts-rendered]', { timeout: timeoutMs })
    .then(() => true, () => false);
  if (!check(rendered, 'the charts did not finish rendering')) return;
  const charts = await page.$$eval('.chart', (elements) => elements.map((element) => element.id));
  check(JSON.stringify(charts) === JSON.stringify(reportCharts),
    `charts: expected ${reportCharts.join(', ')}, found ${charts.join(', ')}`);
  for (const id of reportCharts.filter((chart) => empty.includes(chart))) {
    const content = await page.$eval(`#${id}`, (element) => ({
      text: element.textContent.trim(),
      drawn: element.querySelector('svg, canvas') !== null,
    }));
    check(content.text !== '' && !content.drawn, `${id}: expected a line of text and no chart`);
  }
  for (const id of reportCharts.filter((chart) => !empty.includes(chart))) {
    const drawn = await page.$eval(`#${id}`, (element) => {
      const surface = element.querySelector('svg.marks, canvas.marks');
      if (!surface) return null;
      const box = surface.getBoundingClientRect();
      return {
        kind: surface.tagName.toLowerCase(),
        width: box.width,
        height: box.height,
        marks: element.querySelectorAll('g.role-mark > path, g.role-mark > g > path').length,
      };
    });
    if (!check(drawn !== null, `${id}: no chart drawn`)) continue;
    check(drawn.width > 100 && drawn.height > 50, `${id}: drawn at ${drawn.width}x${drawn.height}`);
    if (drawn.kind === 'svg') {
      check(drawn.marks > 0, `${id}: the chart has no marks`);
    } else {
      const png = await page.locator(`#${id} canvas`).screenshot();
      check(await drawnPixels(page, png) > 1000, `${id}: the canvas is blank`);
    }
  }
  // The first kernel's bar shows its exact busy cycles, as the library's answer has them.
  const expected = await page.evaluate(() => {
    const data = JSON.parse(document.getElementById('report-data').textContent);
    return data.kernels.groups.length > 0 ? data.kernels.groups[0] : null;
  });
  if (check(expected !== null, 'the report lists no kernel group')) {
    const bar = page.locator('#chart-kernels g.mark-rect path').first();
    await bar.hover();
    const tooltip = page.locator('#vg-tooltip-element');
    const shown = await tooltip.waitFor({ state: 'visible', timeout: 5000 })
      .then(() => tooltip.innerText(), () => '');
    const busy = expected.phase_cycles.toLocaleString('en-US');
    check(shown.includes(expected.name) && shown.includes(busy),
      `tooltip of the first kernel bar: expected ${expected.name} and ${busy} busy cycles, shown "${shown.replace(/\s+/g, ' ')}"`);
  }
}

async function checkSpeedscope(page, file) {
  const origin = 'http://speedscope.localhost';
  const traceName = path.basename(file);
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
    '.json': 'application/json', '.png': 'image/png', '.woff2': 'font/woff2', '.ico': 'image/x-icon',
    '.wasm': 'application/wasm', '.txt': 'text/plain' };
  await page.route('**/*', async (route) => {
    const request = new URL(route.request().url());
    const servedPath = request.origin !== origin ? null
      : request.pathname === `/${traceName}` ? path.resolve(file)
        : path.join(speedscopeFolder, path.normalize(decodeURIComponent(request.pathname)));
    if (servedPath === null || !(servedPath === path.resolve(file) || servedPath.startsWith(speedscopeFolder))) {
      failures.push(`request outside the served files: ${request.href}`);
      return route.abort();
    }
    try {
      const body = await readFile(servedPath);
      return route.fulfill({ status: 200, body,
        contentType: types[path.extname(servedPath)] ?? 'application/octet-stream' });
    } catch {
      failures.push(`request for a file that does not exist: ${request.href}`);
      return route.fulfill({ status: 404, body: '' });
    }
  });
  const traceUrl = `${origin}/${traceName}`;
  await page.goto(`${origin}/index.html#profileURL=${encodeURIComponent(traceUrl)}&title=${encodeURIComponent(traceName)}`);
  // speedscope names the page after the profile once it has imported it.
  const loaded = await page.waitForFunction((name) => document.title.includes(name), traceName,
    { timeout: timeoutMs }).then(() => true, () => false);
  if (!check(loaded, `speedscope did not load ${traceName} (title "${await page.title()}")`)) return;
  // One profile per track that holds slices: the toolbar reads "name (1/N)" when N > 1.
  const trace = JSON.parse(await readFile(file, 'utf8'));
  const tracks = new Set((trace.traceEvents ?? trace)
    .filter((event) => event.ph === 'B' || event.ph === 'X')
    .map((event) => `${event.pid}/${event.tid}`));
  const toolbar = await page.locator('body').innerText();
  check(tracks.size > 1 ? toolbar.includes(`(1/${tracks.size})`) : !toolbar.includes('(1/'),
    `speedscope shows another number of tracks than the trace's ${tracks.size}`);
  await page.waitForTimeout(1000);
  const canvas = page.locator('canvas').first();
  const png = await canvas.screenshot();
  check(await drawnPixels(page, png) > 1000, 'the flame chart is blank');
}

async function main() {
  const [mode, file, screenshot, emptyCharts] = process.argv.slice(2);
  if (!['report', 'speedscope'].includes(mode) || !file || !screenshot) {
    console.error('usage: node browser_test.mjs report|speedscope FILE SCREENSHOT.png [EMPTY,...]');
    return 2;
  }
  const userDataDir = await mkdtemp(path.join(tmpdir(), 'mosa-browser-test-'));
  const { context, page } = await openBrowser(userDataDir);
  try {
    await (mode === 'report' ? checkReport(page, file, (emptyCharts ?? '').split(','))
      : checkSpeedscope(page, file));
    await page.screenshot({ path: screenshot, fullPage: mode === 'report' });
  } finally {
    await context.close();
    await rm(userDataDir, { recursive: true, force: true });
  }
  for (const failure of failures) console.error(`${mode} ${file}: ${failure}`);
  console.log(`${mode} ${file}: ${failures.length === 0 ? 'every check holds' : `${failures.length} checks failed`}; screenshot ${screenshot}`);
  return failures.length === 0 ? 0 : 1;
}

process.exitCode = await main();
