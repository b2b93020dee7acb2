// The result page of resultpage (Melliflux). Everything shown is built from
// the JSON in #melliflux-data as text nodes and attributes: no data ever
// passes through innerHTML, so a result name or atom symbol holding markup or
// quotes shows as written. What the page drew is reported in
// window.mellifluxPage, which the browser tests read.
(function () {
  'use strict';

  var report = {
    ready: false,
    errors: [],
    structures: 0,
    shown: -1,
    atomsInFile: 0,
    atomsDrawn: 0,
    plotSeries: '',
    plotPoints: 0,
    // The plot's rows and how it drew them: reduced (more rows than its
    // pixel columns can show), its columns and x range, and per series the
    // numbers of the rows drawn.
    plotRows: 0,
    plotReduced: false,
    plotColumns: 0,
    plotRange: [],
    plotKept: {},
    generations: 0,
    calculations: 0,
    viewer: false
  };
  window.mellifluxPage = report;

  // Energies are equal within this tolerance, as everywhere in the suite.
  var TOLERANCE = 1e-5;

  var ELEMENTS = ('H He Li Be B C N O F Ne Na Mg Al Si P S Cl Ar K Ca Sc Ti V Cr Mn Fe Co Ni Cu Zn ' +
    'Ga Ge As Se Br Kr Rb Sr Y Zr Nb Mo Tc Ru Rh Pd Ag Cd In Sn Sb Te I Xe Cs Ba La Ce Pr Nd ' +
    'Pm Sm Eu Gd Tb Dy Ho Er Tm Yb Lu Hf Ta W Re Os Ir Pt Au Hg Tl Pb Bi Po At Rn Fr Ra Ac Th ' +
    'Pa U Np Pu Am Cm Bk Cf Es Fm Md No Lr Rf Db Sg Bh Hs Mt Ds Rg Cn Nh Fl Mc Lv Ts Og').split(' ');
  var ELEMENT_SET = {};
  ELEMENTS.forEach(function (e) { ELEMENT_SET[e] = true; });
  // Colours for symbols that name no element (species "A", "B" of a model potential).
  var PALETTE = ['#1f77b4', '#ff7f0e', '#2ca02c', '#d62728', '#9467bd', '#8c564b', '#e377c2',
    '#17becf', '#bcbd22', '#7f7f7f'];

  function $(id) { return document.getElementById(id); }

  function el(tag, attrs, children) {
    var node = document.createElement(tag);
    if (attrs) {
      Object.keys(attrs).forEach(function (k) {
        if (k === 'text') node.textContent = attrs[k];
        else if (k === 'className') node.className = attrs[k];
        else node.setAttribute(k, attrs[k]);
      });
    }
    (children || []).forEach(function (c) { if (c) node.appendChild(c); });
    return node;
  }

  function svg(tag, attrs) {
    var node = document.createElementNS('http://www.w3.org/2000/svg', tag);
    Object.keys(attrs || {}).forEach(function (k) {
      if (k === 'text') node.textContent = attrs[k];
      else node.setAttribute(k, attrs[k]);
    });
    return node;
  }

  function isNumber(v) { return typeof v === 'number' && isFinite(v); }
  function fixed(v, digits) { return isNumber(v) ? v.toFixed(digits) : ''; }

  // A site is drawn unless it has no element: no symbol, or the lower-case
  // "q" that marks the massless charge sites of rigid molecules.
  function isDrawn(symbol) { return symbol.length > 0 && symbol.charAt(0) !== 'q'; }

  function elementOf(symbol) {
    var s = symbol.charAt(0).toUpperCase() + symbol.slice(1).toLowerCase();
    return ELEMENT_SET[s] ? s : null;
  }

  function formula(symbols) {
    var counts = {}, order = [];
    symbols.forEach(function (s) {
      if (!(s in counts)) { counts[s] = 0; order.push(s); }
      counts[s] += 1;
    });
    return order.map(function (s) {
      return (s === '' ? '(no symbol)' : s) + (counts[s] > 1 ? counts[s] : '');
    }).join(' ');
  }

  // Nice tick values covering [lo, hi].
  function ticks(lo, hi, count) {
    if (!(hi > lo)) return [lo];
    var step = Math.pow(10, Math.floor(Math.log10((hi - lo) / count)));
    var err = (hi - lo) / count / step;
    if (err >= 7.5) step *= 10; else if (err >= 3.5) step *= 5; else if (err >= 1.5) step *= 2;
    var out = [];
    for (var t = Math.ceil(lo / step) * step; t <= hi + step * 1e-9; t += step) out.push(t);
    return out;
  }

  function tickText(t, span) {
    var digits = Math.max(0, Math.min(8, -Math.floor(Math.log10(span / 5)) + 1));
    return Number(t.toFixed(digits)).toString();
  }

  // The lowest and highest number of a list, by a loop: spreading a list of
  // one value per generation into the arguments of Math.min overflows the
  // stack of the browser.
  function least(values) {
    var m = Infinity;
    for (var i = 0; i < values.length; i++) if (isNumber(values[i]) && values[i] < m) m = values[i];
    return m;
  }

  function most(values) {
    var m = -Infinity;
    for (var i = 0; i < values.length; i++) if (isNumber(values[i]) && values[i] > m) m = values[i];
    return m;
  }

  function quantile(values, q) {
    var v = values.filter(isNumber).sort(function (a, b) { return a - b; });
    if (v.length === 0) return NaN;
    return v[Math.min(v.length - 1, Math.floor(q * (v.length - 1) + 0.5))];
  }

  var data = null;
  var viewer = null;
  var shownIndex = -1;
  var lastClicked = null;
  var lowest = NaN;
  var symbolColours = {};

  function colourOf(symbol) {
    if (symbol in symbolColours) return symbolColours[symbol];
    var element = elementOf(symbol);
    var colour = null;
    if (element && window.$3Dmol && $3Dmol.elementColors && $3Dmol.elementColors.Jmol) {
      var c = $3Dmol.elementColors.Jmol[element];
      if (typeof c === 'number') colour = '#' + ('000000' + c.toString(16)).slice(-6);
    }
    if (!colour) colour = PALETTE[Object.keys(symbolColours).length % PALETTE.length];
    symbolColours[symbol] = colour;
    return colour;
  }

  function energyUnit() { return data.unit ? ' ' + data.unit : ''; }

  // ---- header and notes ----
  function drawHeader() {
    $('result-name').textContent = data.result;
    var parts = [data.program, data.structures.length + (data.structures.length === 1 ? ' structure' : ' structures')];
    if (data.log && data.log.commandLine) parts.push(data.log.commandLine);
    $('subtitle').textContent = parts.join(' \u00b7 ');
    var badge = $('run-state');
    if (data.log && data.log.isRunOutput) {
      var end = data.log.end;
      badge.hidden = false;
      badge.className = 'badge ' + end.kind;
      badge.textContent = end.kind === 'normal' ? 'Normal termination'
        : end.kind === 'error' ? (isSignal(end.message) ? 'Ended by a signal' : 'Ended by an error')
          : 'No closing block';
    }
    var notes = data.notes.slice();
    if (notes.length) {
      var box = $('notes');
      box.hidden = false;
      notes.forEach(function (n) { box.appendChild(el('p', { text: n })); });
    }
  }

  function isSignal(message) { return /^Recieve signal:|^Receive signal:/.test(message); }

  // ---- structure table ----
  function calculationOf(index) {
    if (!data.log) return null;
    var rows = data.log.calculations;
    for (var i = 0; i < rows.length; i++) if (rows[i].index === index) return rows[i];
    return null;
  }

  var columns = [];
  var sortState = { key: null, ascending: true };

  function buildTable() {
    data.structures.forEach(function (s) {
      if (isNumber(s.energy) && !(s.energy >= lowest)) lowest = s.energy;
    });
    var isomers = data.program === 'isomerscan';
    columns = [
      { key: 'label', title: isomers ? 'Calculation' : 'Structure', value: function (s) { return s.index; } },
      { key: 'energy', title: 'Energy' + energyUnit(), value: function (s) { return s.energy; } },
      { key: 'delta', title: '\u0394E', value: function (s) { return isNumber(s.energy) ? s.energy - lowest : null; } },
    ];
    // isomerscan's structures share one formula: the room goes to time and state.
    if (!isomers) columns.push({ key: 'atoms', title: 'Atoms', value: function (s) { return s.symbols.length; } });
    if (isomers) {
      columns.push({ key: 'seconds', title: 'Time (s)', value: function (s) { var c = calculationOf(s.index); return c ? c.seconds : null; } });
      columns.push({ key: 'state', title: 'State', value: function (s) { var c = calculationOf(s.index); return c ? c.state : (s.failed ? 'failed' : ''); } });
      if (data.isomers) columns.push({ key: 'isomer', title: 'Isomer', value: function (s) { return data.isomers.labels[data.structures.indexOf(s)]; } });
    }
    var headRow = el('tr');
    columns.forEach(function (col) {
      var button = el('button', { type: 'button', text: col.title, 'data-key': col.key });
      button.addEventListener('click', function () { sortBy(col.key); });
      headRow.appendChild(el('th', { scope: 'col', className: col.key === 'state' ? 'state' : '' }, [button]));
    });
    $('structures').tHead.appendChild(headRow);
    fillTable(data.structures.map(function (s, i) { return i; }));
  }

  function sortBy(key) {
    sortState.ascending = sortState.key === key ? !sortState.ascending : true;
    sortState.key = key;
    var col = columns.filter(function (c) { return c.key === key; })[0];
    var order = data.structures.map(function (s, i) { return i; });
    order.sort(function (a, b) {
      var va = col.value(data.structures[a]), vb = col.value(data.structures[b]);
      var ma = va === null || va === undefined || (typeof va === 'number' && !isFinite(va));
      var mb = vb === null || vb === undefined || (typeof vb === 'number' && !isFinite(vb));
      if (ma || mb) return ma === mb ? a - b : (ma ? 1 : -1);  // missing values last
      var d = typeof va === 'number' ? va - vb : String(va).localeCompare(String(vb));
      if (d === 0) d = a - b;
      return sortState.ascending ? d : -d;
    });
    fillTable(order);
  }

  function fillTable(order) {
    var body = $('structures').tBodies[0];
    while (body.firstChild) body.removeChild(body.firstChild);
    order.forEach(function (i) {
      var s = data.structures[i];
      var c = calculationOf(s.index);
      var row = el('tr', { tabindex: '0', 'data-index': String(i) });
      row.appendChild(el('td', { text: s.label }));
      var energyText = s.failed ? 'failed' : (s.hasEnergy ? fixed(s.energy, 8) : 'not given');
      row.appendChild(el('td', { text: energyText, className: s.failed ? 'failed' : '' }));
      row.appendChild(el('td', { text: isNumber(s.energy) && isNumber(lowest) ? fixed(s.energy - lowest, 8) : '' }));
      if (data.program !== 'isomerscan') row.appendChild(el('td', { text: String(s.symbols.length) }));
      if (data.program === 'isomerscan') {
        row.appendChild(el('td', { text: c ? String(c.seconds) : '' }));
        row.appendChild(el('td', { text: c ? c.state : (s.failed ? 'failed' : ''), className: 'state' + (s.failed ? ' failed' : '') }));
        if (data.isomers) {
          var isomer = data.isomers.labels[i];
          row.appendChild(el('td', { text: isomer, className: 'state' + (/^fragments/.test(isomer) ? ' fragment' : '') }));
        }
      }
      if (i === shownIndex) row.className = 'selected';
      row.addEventListener('click', function () { show(i); });
      row.addEventListener('keydown', function (event) {
        var next = null;
        if (event.key === 'ArrowDown') next = row.nextElementSibling;
        if (event.key === 'ArrowUp') next = row.previousElementSibling;
        if (event.key === 'Enter' || event.key === ' ') { show(i); event.preventDefault(); }
        if (next) { next.focus(); show(Number(next.getAttribute('data-index'))); event.preventDefault(); }
      });
      body.appendChild(row);
    });
    applyEnergyWindow();
  }

  // ---- 3D view ----
  function viewerMessage(text) {
    var box = $('viewer');
    box.appendChild(el('div', { className: 'viewer-message', text: text }));
  }

  function makeViewer() {
    if (!window.$3Dmol) {
      viewerMessage('The viewer library did not load: the 3D view cannot be shown.');
      return null;
    }
    var probe = document.createElement('canvas');
    if (!(probe.getContext('webgl2') || probe.getContext('webgl'))) {
      viewerMessage('This browser offers no WebGL: the 3D view cannot be shown.');
      return null;
    }
    // fit() sets the scale: the viewer's own smallest view (5 units) would
    // show a cluster in reduced units tiny.
    var v = $3Dmol.createViewer($('viewer'), { backgroundColor: 'white', minimumZoomToDistance: MINIMUM_VIEW });
    if (!v) viewerMessage('The 3D view could not be started.');
    return v;
  }

  // Median distance from each drawn atom to its nearest neighbour: the length
  // scale of an atomic cluster whatever its units (reduced Lennard-Jones
  // units or Angstrom).
  function neighbourDistance(points) {
    if (points.length < 2) return 1;
    var nearest = points.map(function (p, i) {
      var best = Infinity;
      points.forEach(function (q, j) {
        if (i === j) return;
        var dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
        best = Math.min(best, dx * dx + dy * dy + dz * dz);
      });
      return Math.sqrt(best);
    }).filter(function (d) { return d > 0 && isFinite(d); }).sort(function (a, b) { return a - b; });
    return nearest.length ? nearest[Math.floor(nearest.length / 2)] : 1;
  }

  var current = null;  // { structure, drawn: [file atom index], points, scale }

  function applyStyle() {
    if (!viewer || !current) return;
    var style = $('style-choice').value;
    var atomic = data.program === 'atomopt';
    var d = current.scale;
    var colour = function (atom) { return colourOf(current.structure.symbols[current.drawn[atom.serial]]); };
    var spec;
    if (style === 'spheres') {
      spec = atomic ? { sphere: { radius: 0.5 * d, colorfunc: colour } }
        : { sphere: { scale: 0.8, colorfunc: colour } };
    } else if (style === 'sticks') {
      spec = { stick: { radius: atomic ? 0.1 * d : 0.15, colorfunc: colour },
        sphere: { radius: atomic ? 0.1 * d : 0.15, colorfunc: colour } };
    } else {
      spec = atomic ? { sphere: { radius: 0.22 * d, colorfunc: colour }, stick: { radius: 0.07 * d, colorfunc: colour } }
        : { sphere: { scale: 0.25, colorfunc: colour }, stick: { radius: 0.12, colorfunc: colour } };
    }
    viewer.setStyle({}, spec);
    viewer.render();
  }

  function show(i) {
    var s = data.structures[i];
    shownIndex = i;
    report.shown = i;
    report.atomsInFile = s.symbols.length;
    Array.prototype.forEach.call($('structures').tBodies[0].rows, function (row) {
      row.className = Number(row.getAttribute('data-index')) === i ? 'selected' : '';
    });
    $('shown-title').textContent = s.label;
    var drawn = [], points = [];
    s.symbols.forEach(function (sym, k) {
      if (!isDrawn(sym)) return;
      drawn.push(k);
      points.push([s.xyz[3 * k], s.xyz[3 * k + 1], s.xyz[3 * k + 2]]);
    });
    var info = [formula(s.symbols)];
    if (s.failed) info.push('failed calculation (no energy)');
    else if (s.hasEnergy) {
      info.push('E = ' + fixed(s.energy, 8) + energyUnit());
      if (isNumber(lowest)) info.push('\u0394E = ' + fixed(s.energy - lowest, 8));
    }
    info.push(s.symbols.length + ' sites' + (drawn.length !== s.symbols.length ? ', ' + drawn.length + ' drawn (charge sites hidden)' : ''));
    info.push('file ' + s.file);
    $('viewer-info').textContent = info.join(' \u00b7 ');
    lastClicked = null;
    clickedBefore = null;
    current = { structure: s, drawn: drawn, points: points, scale: neighbourDistance(points) };
    report.atomsDrawn = 0;
    if (!viewer) return;
    viewer.removeAllModels();
    var atomic = data.program === 'atomopt';
    // The viewer gets an element name only (for its radii and bonds); the
    // colours and every text shown come from the file's own symbols.
    var atoms = drawn.map(function (k, n) {
      var p = points[n];
      return { elem: elementOf(s.symbols[k]) || 'X', x: p[0], y: p[1], z: p[2], index: n, serial: n,
        bonds: [], bondOrder: [], hetflag: true };
    });
    if (atomic) bondNeighbours(atoms, points, current.scale);
    var model = viewer.addModel();
    model.addAtoms(atoms);
    if (!atomic) model.assignBonds();
    viewer.setClickable({}, true, function (atom) { clicked(atom.serial); });
    applyStyle();
    fit();
    report.atomsDrawn = model.selectedAtoms({}).length;
    drawLabels();
  }

  var MINIMUM_VIEW = 0.01;

  // Fits the whole structure, the atoms' drawn size included: the viewer
  // fits the atoms' centres (the farthest from the centre of their bounding
  // box at the edge), so the view is widened by the radius of an atom.
  function fit() {
    var p = current.points;
    var lo = [Infinity, Infinity, Infinity], hi = [-Infinity, -Infinity, -Infinity];
    p.forEach(function (q) { for (var k = 0; k < 3; k++) { lo[k] = Math.min(lo[k], q[k]); hi[k] = Math.max(hi[k], q[k]); } });
    var far = 0;
    p.forEach(function (q) {
      var d = 0;
      for (var k = 0; k < 3; k++) d += Math.pow(q[k] - (lo[k] + hi[k]) / 2, 2);
      far = Math.max(far, Math.sqrt(d));
    });
    // About the drawn radius of an atom in each style (molecules in Angstrom).
    var style = $('style-choice').value;
    var radius = data.program === 'atomopt' ? 0.55 * current.scale
      : style === 'spheres' ? 1.4 : style === 'sticks' ? 0.3 : 0.5;
    viewer.zoomTo();
    viewer.zoom(Math.max(far, MINIMUM_VIEW) / (1.08 * (far + radius)));
    viewer.render();
  }

  // Bonds between the atoms of an atomic cluster closer than 1.2
  // nearest-neighbour distances (the viewer's covalent radii mean nothing in
  // reduced units).
  function bondNeighbours(atoms, points, scale) {
    var limit = 1.2 * scale;
    for (var a = 0; a < atoms.length; a++) {
      for (var b = a + 1; b < atoms.length; b++) {
        var p = points[a], q = points[b];
        var dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
        if (Math.sqrt(dx * dx + dy * dy + dz * dz) < limit) {
          atoms[a].bonds.push(b); atoms[a].bondOrder.push(1);
          atoms[b].bonds.push(a); atoms[b].bondOrder.push(1);
        }
      }
    }
  }

  function clicked(n) {
    if (!current || n < 0 || n >= current.drawn.length) return;
    var k = current.drawn[n];
    var s = current.structure;
    var p = current.points[n];
    var text = 'Atom ' + (k + 1) + ' (' + s.symbols[k] + ') at ' + p.map(function (v) { return v.toFixed(5); }).join(', ');
    if (lastClicked !== null && lastClicked !== n) {
      var q = current.points[lastClicked];
      var d = Math.sqrt(Math.pow(p[0] - q[0], 2) + Math.pow(p[1] - q[1], 2) + Math.pow(p[2] - q[2], 2));
      text += '; distance to atom ' + (current.drawn[lastClicked] + 1) + ': ' + d.toFixed(5);
    }
    text += angleText(n);
    if (lastClicked !== n) clickedBefore = lastClicked;
    lastClicked = n;
    $('atom-info').textContent = text;
  }

  // ---- progress plot ----
  // A plot of more rows than four per pixel column draws what its pixels can
  // show: per column, a line's first, lowest, highest and last row (its
  // outline exactly as the whole line would draw it) and the rows the series
  // must keep (each new best); dots one per pixel.
  var ROWS_PER_COLUMN = 4;

  // The rows a line draws, as runs of readable values (a NaN row breaks the
  // line): all, or when reduced those above.
  function lineRows(x, values, columnOf, reduced, keep) {
    var runs = [], run = [];
    var column = -1, first = -1, last = -1, lo = -1, hi = -1, kept = [];
    var endColumn = function () {
      if (first < 0) return;
      var rows = [first, lo, hi, last].concat(kept).sort(function (a, b) { return a - b; });
      for (var k = 0; k < rows.length; k++) if (k === 0 || rows[k] !== rows[k - 1]) run.push(rows[k]);
      first = -1;
      kept = [];
    };
    var endRun = function () {
      endColumn();
      if (run.length) runs.push(run);
      run = [];
    };
    for (var i = 0; i < values.length; i++) {
      var v = values[i];
      if (!isNumber(v) || !isNumber(x[i])) { endRun(); continue; }
      if (!reduced) { run.push(i); continue; }
      var c = columnOf(x[i]);
      if (first < 0 || c !== column) { endColumn(); column = c; first = lo = hi = i; }
      if (v < values[lo]) lo = i;
      if (v > values[hi]) hi = i;
      last = i;
      if (keep && keep[i]) kept.push(i);
    }
    endRun();
    return runs;
  }

  // The rows a dot series draws: all, or when reduced the first of each pixel.
  function dotRows(x, values, columnOf, reduced, py) {
    var rows = [], seen = {};
    for (var i = 0; i < values.length; i++) {
      if (!isNumber(values[i]) || !isNumber(x[i])) continue;
      if (reduced) {
        var pixel = columnOf(x[i]) + ':' + Math.round(py(values[i]));
        if (seen[pixel]) continue;
        seen[pixel] = true;
      }
      rows.push(i);
    }
    return rows;
  }

  // series: [{ name, label, values, colour, dots, upper, width, keep }] (keep:
  // true for each row the drawing must hold); returns the points drawn per series.
  function drawPlot(x, series, xLabel, yLabel, markers) {
    var box = $('plot');
    while (box.firstChild) box.removeChild(box.firstChild);
    var legend = $('plot-legend');
    while (legend.firstChild) legend.removeChild(legend.firstChild);
    series.forEach(function (s) {
      var item = el('span', { text: s.label });
      item.style.setProperty('--swatch', s.colour);
      legend.appendChild(item);
    });
    var width = Math.max(320, box.clientWidth || 800), height = 300;
    var left = 96, right = 16, top = 12, bottom = 44;
    var x0 = least(x), x1 = most(x);
    if (!isFinite(x0) || !isFinite(x1)) { x0 = 0; x1 = 1; }
    if (!(x1 > x0)) { x0 -= 1; x1 += 1; }
    var columns = Math.max(1, Math.floor(width - left - right));
    var columnOf = function (v) { return Math.min(columns - 1, Math.max(0, Math.floor((v - x0) / (x1 - x0) * columns))); };
    var reduced = x.length > ROWS_PER_COLUMN * columns;
    report.plotRows = x.length;
    report.plotReduced = reduced;
    report.plotColumns = columns;
    report.plotRange = [x0, x1];
    report.plotKept = {};
    // The y range follows the lowest energies; a few very high ones (failed
    // or fresh random structures) are drawn at the top edge instead of
    // squeezing the rest.
    var low = [], high = [];
    series.forEach(function (s) {
      var into = s.upper ? high : low;
      s.values.forEach(function (v) { if (isNumber(v)) into.push(v); });
    });
    var y0 = Math.min(least(low), least(high));
    var y1 = Math.max(most(low), high.length ? quantile(high, 0.95) : -Infinity);
    if (!isFinite(y0) || !isFinite(y1)) { y0 = 0; y1 = 1; }
    if (!(y1 > y0)) { y0 -= 1; y1 += 1; }
    var pad = (y1 - y0) * 0.08;
    y0 -= pad; y1 += pad;
    var px = function (v) { return left + (v - x0) / (x1 - x0) * (width - left - right); };
    var py = function (v) { return top + (1 - (Math.min(Math.max(v, y0), y1) - y0) / (y1 - y0)) * (height - top - bottom); };

    var root = svg('svg', { viewBox: '0 0 ' + width + ' ' + height, role: 'img', 'aria-label': yLabel + ' per ' + xLabel });
    var axes = svg('g', { 'class': 'axis' });
    ticks(y0, y1, 6).forEach(function (t) {
      root.appendChild(svg('line', { 'class': 'grid-line', x1: left, x2: width - right, y1: py(t), y2: py(t) }));
      axes.appendChild(svg('text', { x: left - 6, y: py(t) + 4, 'text-anchor': 'end', text: tickText(t, y1 - y0) }));
    });
    ticks(x0, x1, 8).filter(function (t) { return Math.abs(t - Math.round(t)) < 1e-9; }).forEach(function (t) {
      axes.appendChild(svg('line', { x1: px(t), x2: px(t), y1: height - bottom, y2: height - bottom + 5 }));
      axes.appendChild(svg('text', { x: px(t), y: height - bottom + 18, 'text-anchor': 'middle', text: String(t) }));
    });
    axes.appendChild(svg('line', { x1: left, x2: width - right, y1: height - bottom, y2: height - bottom }));
    axes.appendChild(svg('line', { x1: left, x2: left, y1: top, y2: height - bottom }));
    axes.appendChild(svg('text', { x: (left + width - right) / 2, y: height - 6, 'text-anchor': 'middle', text: xLabel }));
    axes.appendChild(svg('text', { x: 14, y: (top + height - bottom) / 2, 'text-anchor': 'middle', transform: 'rotate(-90 14 ' + (top + height - bottom) / 2 + ')', text: yLabel }));
    root.appendChild(axes);
    (markers || []).forEach(function (g) {
      root.appendChild(svg('line', { x1: px(g), x2: px(g), y1: top, y2: height - bottom, stroke: '#c58b00', 'stroke-dasharray': '4 3' }));
    });

    var counts = {};
    series.forEach(function (s) {
      var kept = [];
      if (s.dots) {
        var group = svg('g', { 'data-series': s.name, fill: s.colour });
        kept = dotRows(x, s.values, columnOf, reduced, py);
        kept.forEach(function (i) { group.appendChild(svg('circle', { cx: px(x[i]), cy: py(s.values[i]), r: 3.5 })); });
        root.appendChild(group);
      } else {
        // One polyline per run of readable values.
        lineRows(x, s.values, columnOf, reduced, s.keep).forEach(function (run) {
          var points = run.map(function (i) { return px(x[i]).toFixed(2) + ',' + py(s.values[i]).toFixed(2); });
          root.appendChild(svg('polyline', { 'data-series': s.name, fill: 'none', stroke: s.colour, 'stroke-width': s.width || 1.6, 'stroke-linejoin': 'round', points: points.join(' ') }));
          for (var k = 0; k < run.length; k++) kept.push(run[k]);
        });
      }
      counts[s.name] = kept.length;
      report.plotKept[s.name] = kept;
    });

    // The readout follows the pointer.
    var cursor = svg('line', { y1: top, y2: height - bottom, stroke: '#555', 'stroke-width': 0.8, visibility: 'hidden' });
    root.appendChild(cursor);
    var hit = svg('rect', { x: left, y: top, width: width - left - right, height: height - top - bottom, fill: 'transparent' });
    root.appendChild(hit);
    hit.addEventListener('mousemove', function (event) {
      var r = root.getBoundingClientRect();
      var vx = (event.clientX - r.left) / r.width * width;
      var target = x0 + (vx - left) / (width - left - right) * (x1 - x0);
      var best = 0;
      for (var i = 1; i < x.length; i++) if (Math.abs(x[i] - target) < Math.abs(x[best] - target)) best = i;
      cursor.setAttribute('x1', px(x[best]));
      cursor.setAttribute('x2', px(x[best]));
      cursor.setAttribute('visibility', 'visible');
      $('plot-readout').textContent = readout(best);
    });
    hit.addEventListener('mouseleave', function () { cursor.setAttribute('visibility', 'hidden'); });
    box.appendChild(root);
    return counts;
  }

  var readout = function () { return ''; };

  function runningBest(values) {
    var best = NaN;
    return values.map(function (v) {
      if (isNumber(v) && (!isNumber(best) || v < best - TOLERANCE)) best = v;
      return best;
    });
  }

  // The unit of the log's energies: its own program's where it names one.
  function logUnit(log) {
    var program = log.program || data.program;
    if (data.unit && program === data.program) return ' ' + data.unit;
    return program === 'rigidopt' ? ' kJ/mol' : '';
  }

  function notRunOutput(log) {
    return '[ ' + log.file + ' ] is not the output of an atomopt, rigidopt or isomerscan run';
  }

  function drawProgress() {
    var log = data.log;
    var summary = $('progress-summary');
    if (!log) {
      summary.textContent = 'No log given: run resultpage RESULT LOG with the run\'s saved standard output to see the progress of the search.';
      return;
    }
    if (!log.isRunOutput) {
      summary.textContent = notRunOutput(log) + ': it shows no progress of a search.';
      return;
    }
    // What the log holds decides the plot: a log of another result may
    // come with the structures.
    var scan = log.calculations.length > 0 || (log.program ? log.program === 'isomerscan' : data.program === 'isomerscan');
    if (scan) { drawCalculations(log, summary); return; }
    var p = log.progress;
    var n = p.generation.length;
    report.generations = n;
    if (n === 0) {
      summary.textContent = 'The log holds no generation of the search.';
      return;
    }
    var best = runningBest(p.minE);
    // Each new best: the row where the best so far first holds a value and
    // each row where it falls; the best line also keeps the row before each
    // fall, where its level ends.
    var newBest = [], levelEnd = [];
    var last = 0;
    for (var i = 0; i < n; i++) {
      if (!isNumber(best[i]) || (i > 0 && isNumber(best[i - 1]) && !(best[i] < best[i - 1]))) continue;
      newBest[i] = true;
      levelEnd[i] = true;
      if (i > 0) levelEnd[i - 1] = true;
      if (i > 0 && isNumber(best[i - 1])) last = i;
    }
    var first = p.generation[0], final = p.generation[n - 1];
    var text = n + (n === 1 ? ' generation' : ' generations') + ' in the log (' + first + ' to ' + final + ')';
    if (first > 1) text += '; the table starts after generation ' + (first - 1);
    text += '. Lowest energy ' + fixed(best[n - 1], 8) + logUnit(log) + ', first reached in generation ' + p.generation[last];
    var quiet = final - p.generation[last];
    text += quiet === 0 ? ', the last one in the log.' : ', ' + quiet + (quiet === 1 ? ' generation' : ' generations') + ' before the last.';
    if (log.end.kind !== 'normal') text += ' The run did not end normally: the table stops where the log does.';
    summary.textContent = text;
    var counts = drawPlot(p.generation, [
      { name: 'maxE', label: 'highest in the population (maxE)', values: p.maxE, colour: '#9fb4c7', upper: true, width: 1.2 },
      { name: 'minE', label: 'lowest in the population (minE)', values: p.minE, colour: '#1f5f99', keep: newBest },
      { name: 'best', label: 'best so far', values: best, colour: '#d1495b', width: 2.2, keep: levelEnd }
    ], 'generation', 'energy' + logUnit(log), log.redeployments);
    report.plotSeries = 'minE';
    report.plotPoints = counts.minE;
    readout = function (i) {
      return 'Generation ' + p.generation[i] + ': best so far ' + fixed(best[i], 8) + ', lowest ' + fixed(p.minE[i], 8) +
        ', highest ' + fixed(p.maxE[i], 8) + ', diversity ' + fixed(p.diversity[i], 5) +
        ', successes EM ' + p.byEM[i] + ' OL ' + p.byOL[i] + ' SC ' + p.bySC[i];
    };
  }

  function drawCalculations(log, summary) {
    var rows = log.calculations;
    report.calculations = rows.length;
    var failed = rows.filter(function (r) { return !isNumber(r.energy); }).length;
    var text = rows.length + (rows.length === 1 ? ' calculation' : ' calculations') + ' in the log';
    if (failed) text += ', ' + failed + ' failed';
    if (log.runningCalculation !== null) text += '; calculation ' + log.runningCalculation + ' was running when the log ends';
    summary.textContent = text + '.';
    if (!rows.length) return;
    var x = rows.map(function (r) { return r.index; });
    var energies = rows.map(function (r) { return r.energy; });
    var counts = drawPlot(x, [
      { name: 'energy', label: 'energy of the calculation', values: energies, colour: '#1f5f99', dots: true },
      { name: 'best', label: 'lowest so far', values: runningBest(energies), colour: '#d1495b', width: 2.2 }
    ], 'calculation', 'energy' + logUnit(log), []);
    report.plotSeries = 'energy';
    report.plotPoints = counts.energy;
    readout = function (i) {
      return 'Calculation ' + rows[i].index + ': ' + (isNumber(rows[i].energy) ? fixed(rows[i].energy, 8) : 'no energy') +
        ', ' + rows[i].seconds + ' s, ' + rows[i].state;
    };
  }

  // ---- run ----
  function drawRun() {
    var log = data.log;
    var endBox = $('run-end');
    if (!log) {
      endBox.className = 'run-end none';
      endBox.textContent = 'No run log given.';
      return;
    }
    if (!log.isRunOutput) {
      endBox.className = 'run-end none';
      endBox.textContent = notRunOutput(log) + '.';
      return;
    }
    var end = log.end;
    endBox.className = 'run-end ' + end.kind;
    if (end.kind === 'normal') endBox.textContent = 'Normal termination at ' + end.time + '.';
    else if (end.kind === 'error') endBox.textContent = (isSignal(end.message) ? 'Ended by a signal at ' : 'Ended by an error at ') + end.time + ':\n' + end.message;
    else endBox.textContent = 'The log ends without the run\'s closing block: the output was cut off, or the run is still going.';
    if (end.runTime) endBox.textContent += '\n' + end.runTime;
    var facts = $('run-facts');
    var add = function (k, v) { facts.appendChild(el('dt', { text: k })); facts.appendChild(el('dd', { text: v })); };
    add('Program', (log.program || 'unknown') + (log.version ? ' (' + log.version + ')' : ''));
    add('Log file', log.file);
    log.startReport.forEach(function (kv) { add(kv[0], kv[1]); });
    if (log.warnings.length) {
      var w = $('run-warnings');
      w.appendChild(el('h3', { className: 'section-title', text: 'Warnings of the run' }));
      log.warnings.forEach(function (t) { w.appendChild(el('p', { text: t })); });
    }
    var sections = $('sections');
    log.sections.forEach(function (s) {
      sections.appendChild(el('h3', { className: 'section-title', text: s.title }));
      sections.appendChild(el('pre', { className: 'section', text: s.lines.join('\n') }));
    });
  }

  function drawFooter() {
    $('footer').textContent = 'Made by ' + data.generator + ' with ' + data.viewer +
      ' (BSD-3-Clause; the licences of the embedded libraries are in the page source). The page loads nothing from the network.';
  }

  function failed(e) {
    report.errors.push(String(e && e.message || e));
    var box = $('notes');
    box.hidden = false;
    box.appendChild(el('p', { text: 'The page could not be drawn completely: ' + (e && e.message || e) }));
    console.error(e);
  }

  // A part that cannot be drawn leaves the others whole.
  function guarded(draw) {
    try { draw(); } catch (e) { failed(e); }
  }

  // ---- workbench: download, labels, angles, energy window ----
  var labelsOn = false;
  var clickedBefore = null;  // the atom clicked before lastClicked

  // The shown structure as an XYZ file: every site of the file, the label
  // and energy on the comment line.
  function xyzText(s) {
    var lines = [String(s.symbols.length),
      s.label + (isNumber(s.energy) ? ' E = ' + fixed(s.energy, 8) + energyUnit() : '')];
    s.symbols.forEach(function (sym, k) {
      lines.push(sym + ' ' + [0, 1, 2].map(function (c) { return fixed(s.xyz[3 * k + c], 8); }).join(' '));
    });
    return lines.join('\n') + '\n';
  }

  function downloadName(s) {
    var name = data.result + (s.index < 0 ? '' : '-' + s.index) + '.xyz';
    return name.replace(/[\/\\]/g, '_');
  }

  // A download made in the page itself: nothing leaves the machine.
  function downloadShown() {
    if (!current) return;
    var s = current.structure;
    var text = xyzText(s);
    var url = URL.createObjectURL(new Blob([text], { type: 'chemical/x-xyz' }));
    var link = el('a', { href: url, download: downloadName(s) });
    document.body.appendChild(link);
    link.click();
    document.body.removeChild(link);
    setTimeout(function () { URL.revokeObjectURL(url); }, 1000);
    report.downloaded = { name: downloadName(s), file: s.file, text: text };
  }

  function drawLabels() {
    report.labels = 0;
    if (!viewer || !current) return;
    viewer.removeAllLabels();
    if (labelsOn) {
      current.drawn.forEach(function (k, n) {
        var p = current.points[n];
        viewer.addLabel(current.structure.symbols[k] + (k + 1), { position: { x: p[0], y: p[1], z: p[2] },
          fontSize: 11, fontColor: 'black', backgroundColor: 'white', backgroundOpacity: 0.6, inFront: true });
      });
      report.labels = current.drawn.length;
    }
    viewer.render();
  }

  // The angle at the atom clicked before, between the one before it and n.
  function angleText(n) {
    report.angle = null;
    if (lastClicked === null || clickedBefore === null || n === lastClicked || n === clickedBefore) return '';
    var a = current.points[clickedBefore], b = current.points[lastClicked], c = current.points[n];
    var u = [0, 1, 2].map(function (k) { return a[k] - b[k]; });
    var v = [0, 1, 2].map(function (k) { return c[k] - b[k]; });
    var dot = u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
    var nu = Math.sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    var nv = Math.sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!(nu > 0 && nv > 0)) return '';
    var angle = Math.acos(Math.max(-1, Math.min(1, dot / (nu * nv)))) * 180 / Math.PI;
    report.angle = angle;
    return '; angle ' + (current.drawn[clickedBefore] + 1) + '-' + (current.drawn[lastClicked] + 1) + '-' +
      (current.drawn[n] + 1) + ': ' + angle.toFixed(3) + '\u00b0';
  }

  // Rows whose energy lies more than the window above the lowest are hidden
  // (and rows without an energy, once a window is set).
  function applyEnergyWindow() {
    var box = $('energy-window');
    var limit = box ? parseFloat(box.value) : NaN;
    var shown = 0;
    Array.prototype.forEach.call($('structures').tBodies[0].rows, function (row) {
      var s = data.structures[Number(row.getAttribute('data-index'))];
      var keep = !isFinite(limit) || (isNumber(s.energy) && isNumber(lowest) && s.energy - lowest <= limit + TOLERANCE);
      row.hidden = !keep;
      if (keep) shown++;
    });
    report.rowsShown = shown;
  }

  function setupWorkbench() {
    var controls = document.querySelector('.viewer-head .controls');
    var labels = el('input', { type: 'checkbox', id: 'labels-choice' });
    labels.addEventListener('change', function () { labelsOn = this.checked; drawLabels(); });
    controls.appendChild(el('label', {}, [labels, document.createTextNode(' Labels')]));
    var download = el('button', { type: 'button', id: 'download-xyz', text: 'Download XYZ' });
    download.addEventListener('click', downloadShown);
    controls.appendChild(download);
    var box = el('input', { type: 'number', id: 'energy-window', min: '0', step: 'any', placeholder: 'all',
      'aria-label': 'energy window above the lowest' });
    box.addEventListener('input', applyEnergyWindow);
    var title = $('list-title');
    title.parentNode.insertBefore(el('label', { className: 'energy-window' },
      [document.createTextNode('\u0394E up to '), box, document.createTextNode(energyUnit())]), title.nextSibling);
    applyEnergyWindow();
    report.measure = function (n) { clicked(n); return $('atom-info').textContent; };
  }

  function main() {
    data = JSON.parse($('melliflux-data').textContent);
    report.structures = data.structures.length;
    drawHeader();
    if (data.program === 'isomerscan') document.querySelector('.grid').className = 'grid wide-list';
    buildTable();
    if (data.isomers && window.mellifluxIsomerTable) {
      guarded(function () { window.mellifluxIsomerTable(data, { el: el, show: show, report: report }); });
    }
    $('style-choice').value = data.program === 'atomopt' ? 'spheres' : 'ball';
    try {
      viewer = makeViewer();
    } catch (e) {
      viewer = null;
      viewerMessage('The 3D view could not be started: ' + e.message);
    }
    report.viewer = !!viewer;
    $('style-choice').addEventListener('change', applyStyle);
    $('reset-view').addEventListener('click', function () { if (viewer && current) fit(); });
    $('spin-choice').addEventListener('change', function () { if (viewer) viewer.spin(this.checked ? 'y' : false); });
    setupWorkbench();
    if (data.structures.length) {
      // The lowest energy first (the global minimum, listed before its
      // equal in RESULT-LM/); the first file when no energy is known.
      var first = -1;
      data.structures.forEach(function (s, i) {
        if (isNumber(s.energy) && (first < 0 || s.energy < data.structures[first].energy - TOLERANCE)) first = i;
      });
      show(Math.max(first, 0));
    }
    guarded(drawProgress);
    guarded(drawRun);
    drawFooter();
    var resized = null;
    window.addEventListener('resize', function () {
      clearTimeout(resized);
      resized = setTimeout(function () { if (viewer) viewer.resize(); guarded(drawProgress); }, 150);
    });
    report.ready = true;
  }

  try {
    main();
  } catch (e) {
    failed(e);
  }
}());
