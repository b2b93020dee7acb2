// Opens a page of resultpage in Debian's headless chromium with the network
// switched off and prints, as one JSON object, what the page reports it drew
// and what the browser saw: console errors, uncaught exceptions, dialogs, any
// request for something other than the file itself, and the pixels of a
// screenshot of the 3D view.
//
//   node resultpage_browser.js MODULES PAGE [SCREENSHOT.png]
//
// MODULES is the node_modules folder that holds playwright-core; the browser
// is /usr/bin/chromium (never one of playwright's own downloads).
'use strict';

const fs = require('fs');
const path = require('path');
const { pathToFileURL } = require('url');

const [modules, page, screenshot] = process.argv.slice(2);
const { chromium } = require(path.join(modules, 'playwright-core'));

// Software WebGL (SwiftShader) for a machine without a GPU; no network
// services of the browser itself, so that only the page could ask for one.
const args = [
  '--no-sandbox', '--disable-gpu', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
  '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--disable-dev-shm-usage',
];

async function main() {
  const browser = await chromium.launch({
    executablePath: process.env.MELLIFLUX_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args,
    timeout: 60000,
  });
  const out = { consoleErrors: [], pageErrors: [], dialogs: [], requests: [] };
  try {
    const context = await browser.newContext({ offline: true, viewport: { width: 1280, height: 1000 } });
    const tab = await context.newPage();
    tab.on('console', (m) => { if (m.type() === 'error') out.consoleErrors.push(m.text()); });
    tab.on('pageerror', (e) => out.pageErrors.push(String(e && e.message || e)));
    tab.on('dialog', (d) => { out.dialogs.push(d.message()); d.dismiss().catch(() => {}); });
    const url = pathToFileURL(path.resolve(page)).href;
    // A download the page makes of its own data (a blob: URL) asks no one.
    tab.on('request', (r) => {
      if (r.url() !== url && !r.url().startsWith('blob:')) out.requests.push(r.url());
    });
    await tab.goto(url, { waitUntil: 'load', timeout: 60000 });
    await tab.waitForFunction(() => window.mellifluxPage && (window.mellifluxPage.ready ||
      window.mellifluxPage.errors.length > 0), null, { timeout: 30000 });
    // Let the viewer finish its first frames.
    await tab.waitForTimeout(300);
    out.report = await tab.evaluate(() => window.mellifluxPage);
    out.texts = await tab.evaluate(() => {
      const text = (id) => { const e = document.getElementById(id); return e ? e.textContent : null; };
      return {
        title: document.title,
        resultName: text('result-name'),
        table: Array.from(document.querySelectorAll('#structures tbody tr'))
          .map((row) => Array.from(row.cells).map((c) => c.textContent)),
        head: Array.from(document.querySelectorAll('#structures thead th')).map((c) => c.textContent),
        isomers: Array.from(document.querySelectorAll('#isomers tbody tr'))
          .map((row) => Array.from(row.cells).map((c) => c.textContent)),
        viewerInfo: text('viewer-info'),
        runEnd: text('run-end'),
        badge: document.getElementById('run-state').hidden ? '' : text('run-state'),
        runFacts: document.querySelectorAll('#run-facts dt').length,
        sections: document.querySelectorAll('#sections pre').length,
        notes: text('notes'),
        summary: text('progress-summary'),
        scripts: document.scripts.length,
        polylinePoints: Array.from(document.querySelectorAll('#plot polyline'))
          .map((p) => [p.getAttribute('data-series'), p.points.numberOfItems]),
        circles: document.querySelectorAll('#plot circle').length,
      };
    });
    const shot = await tab.locator('#viewer').screenshot();
    // Sort by energy with a click on the column head, then click the last
    // row: the list must come in ascending order and the view follow the click.
    if (out.report.structures > 0) {
      await tab.click('#structures thead button[data-key="energy"]');
      out.sorted = await tab.evaluate(() => Array.from(document.querySelectorAll('#structures tbody tr'))
        .map((row) => [row.getAttribute('data-index'), row.cells[1].textContent]));
      await tab.click('#structures tbody tr:last-child');
      out.afterClick = await tab.evaluate(() => ({ shown: window.mellifluxPage.shown,
        atomsDrawn: window.mellifluxPage.atomsDrawn, title: document.getElementById('shown-title').textContent }));
    }
    // The workbench on the structure shown: labels on and off, the download
    // of the structure, the atoms 1, 2 and 3 clicked in turn, and the
    // energy window at 0 and cleared.
    if (out.report.structures > 0 && out.report.viewer) {
      const w = {};
      await tab.check('#labels-choice');
      w.labelsOn = await tab.evaluate(() => window.mellifluxPage.labels);
      await tab.uncheck('#labels-choice');
      w.labelsOff = await tab.evaluate(() => window.mellifluxPage.labels);
      const [download] = await Promise.all([tab.waitForEvent('download'), tab.click('#download-xyz')]);
      w.downloadName = download.suggestedFilename();
      w.downloadText = fs.readFileSync(await download.path(), 'utf8');
      w.shownFile = await tab.evaluate(() => window.mellifluxPage.downloaded.file);
      w.measured = await tab.evaluate(() => [0, 1, 2].map((n) => window.mellifluxPage.measure(n)));
      w.angle = await tab.evaluate(() => window.mellifluxPage.angle);
      await tab.fill('#energy-window', '0');
      w.windowZero = await tab.evaluate(() => window.mellifluxPage.rowsShown);
      w.visibleZero = await tab.evaluate(() => Array.from(document.querySelectorAll('#structures tbody tr'))
        .filter((row) => !row.hidden).length);
      await tab.fill('#energy-window', '');
      w.windowAll = await tab.evaluate(() => window.mellifluxPage.rowsShown);
      out.workbench = w;
    }
    // An isomer table: click its second row, which shows that isomer's lowest structure.
    if (await tab.locator('#isomers tbody tr').count() > 1) {
      await tab.click('#isomers tbody tr:nth-child(2)');
      out.afterIsomerClick = await tab.evaluate(() => ({ shown: window.mellifluxPage.shown,
        title: document.getElementById('shown-title').textContent }));
    }
    if (screenshot) await tab.screenshot({ path: screenshot, fullPage: process.env.MELLIFLUX_FULL_PAGE === '1' });
    // Count the pixels of the view that are not its white background, in a
    // blank tab of its own (the result page allows no such work).
    const blank = await context.newPage();
    out.viewerPixels = await blank.evaluate(async (b64) => {
      const img = new Image();
      img.src = 'data:image/png;base64,' + b64;
      await img.decode();
      const canvas = document.createElement('canvas');
      canvas.width = img.width;
      canvas.height = img.height;
      const g = canvas.getContext('2d');
      g.drawImage(img, 0, 0);
      const d = g.getImageData(0, 0, img.width, img.height).data;
      let coloured = 0;
      const colours = new Set();
      for (let i = 0; i < d.length; i += 4) {
        if (d[i] < 235 || d[i + 1] < 235 || d[i + 2] < 235) coloured++;
        colours.add((d[i] >> 4) * 256 + (d[i + 1] >> 4) * 16 + (d[i + 2] >> 4));
      }
      return { width: img.width, height: img.height, coloured, colours: colours.size };
    }, shot.toString('base64'));
  } finally {
    await browser.close();
  }
  process.stdout.write(JSON.stringify(out) + '\n');
}

main().catch((e) => {
  process.stderr.write('resultpage_browser: ' + (e && e.stack || e) + '\n');
  process.exit(1);
});
