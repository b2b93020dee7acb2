// The isomer table of an isomerscan result page (resultpage, Melliflux): the
// distinct isomers the scan found, lowest first, each with its conformers
// and duplicates, then the sets of fragments and the failed calculations,
// from data.isomers (the sorting of IsomerSorting). page.js calls
// window.mellifluxIsomerTable(data, page) once its structure table stands;
// page gives its helpers (el, show) and the report the browser tests read.
// The last column lists the conformers ("; " between them), each with its
// duplicates after "=".
// Like page.js, it builds everything as text nodes.
window.mellifluxIsomerTable = function (data, page) {
  'use strict';
  var sorting = data.isomers;
  var box = document.getElementById('isomer-table');
  var el = page.el;
  var report = page.report;
  report.isomerRows = [];
  report.fragmentRows = [];
  if (!sorting || !box) return;

  function isNumber(v) { return typeof v === 'number' && isFinite(v); }
  function labelOf(i) { return data.structures[i].label; }
  var lowest = sorting.isomers.length ? sorting.isomers[0].energy
    : (sorting.fragments.length ? sorting.fragments[0].energy : null);
  function kj(e) {
    return sorting.kJPerMol > 0 && isNumber(e) && isNumber(lowest) ? ((e - lowest) * sorting.kJPerMol).toFixed(2) : '';
  }

  // A row that shows structure i when clicked or chosen with the keyboard.
  function clickable(row, i) {
    row.setAttribute('tabindex', '0');
    row.addEventListener('click', function () { page.show(i); });
    row.addEventListener('keydown', function (event) {
      if (event.key === 'Enter' || event.key === ' ') { page.show(i); event.preventDefault(); }
    });
    return row;
  }
  // "Calculation 3" as a link-like button that shows it.
  function link(i, text) {
    var b = el('button', { type: 'button', className: 'structure-link', text: text });
    b.addEventListener('click', function (event) { page.show(i); event.stopPropagation(); });
    return b;
  }

  var conformers = 0, duplicates = 0;
  sorting.isomers.forEach(function (iso) {
    conformers += iso.conformers.length;
    iso.conformers.forEach(function (c) { duplicates += c.duplicates.length; });
  });
  var fragmentStructures = 0;
  sorting.fragments.forEach(function (f) { fragmentStructures += f.structures.length; });

  box.appendChild(el('h2', { text: 'Isomers' }));
  box.appendChild(el('p', { className: 'hint', text: sorting.isomers.length + (sorting.isomers.length === 1 ? ' isomer' : ' isomers') +
    ' with ' + conformers + (conformers === 1 ? ' conformer' : ' conformers') + ' and ' + duplicates +
    (duplicates === 1 ? ' duplicate' : ' duplicates') + '; ' + fragmentStructures + ' in fragments; ' +
    sorting.failed.length + ' failed. Click an isomer to view its lowest structure, a calculation to view it.' }));
  var table = el('table', { className: 'data isomers', id: 'isomers' });
  var head = el('tr');
  ['Isomer', 'Formula', 'Energy (' + sorting.unit + ')', '\u0394E (kJ/mol)', 'Found', 'Calculations'].forEach(function (t, k) {
    head.appendChild(el('th', { scope: 'col', text: t, className: k === 5 ? 'state' : '' }));
  });
  table.appendChild(el('thead', null, [head]));
  var body = el('tbody');
  sorting.isomers.forEach(function (iso, k) {
    var first = iso.conformers[0].structure;
    var row = clickable(el('tr', { 'data-index': String(first), className: 'isomer' }), first);
    row.appendChild(el('td', { text: String(k + 1) }));
    row.appendChild(el('td', { text: iso.formula }));
    row.appendChild(el('td', { text: isNumber(iso.energy) ? iso.energy.toFixed(8) : '' }));
    row.appendChild(el('td', { text: kj(iso.energy) }));
    row.appendChild(el('td', { text: String(iso.found) }));
    var list = el('td', { className: 'state' });
    var text = [];
    iso.conformers.forEach(function (c, n) {
      var item = el('span', { className: 'conformer' });
      item.appendChild(link(c.structure, labelOf(c.structure).replace(/^Calculation /, '')));
      var t = String(n + 1) + ': ' + labelOf(c.structure).replace(/^Calculation /, '');
      if (n > 0) {
        item.appendChild(document.createTextNode(' (RMSD ' + c.rmsd.toFixed(2) + ' \u00c5)'));
      }
      if (c.duplicates.length) {
        item.appendChild(document.createTextNode(' = '));
        c.duplicates.forEach(function (d, m) {
          if (m > 0) item.appendChild(document.createTextNode(', '));
          item.appendChild(link(d, labelOf(d).replace(/^Calculation /, '')));
        });
        t += ' = ' + c.duplicates.map(function (d) { return labelOf(d).replace(/^Calculation /, ''); }).join(', ');
      }
      if (n > 0) list.appendChild(document.createTextNode('; '));
      list.appendChild(item);
      text.push(t);
    });
    row.appendChild(list);
    body.appendChild(row);
    report.isomerRows.push((k + 1) + ' ' + iso.formula + ' found ' + iso.found + ' conformers ' + text.join('; '));
  });
  sorting.fragments.forEach(function (f) {
    var first = f.structures[0];
    var row = clickable(el('tr', { 'data-index': String(first), className: 'fragment' }), first);
    row.appendChild(el('td', { text: 'fragments' }));
    row.appendChild(el('td', { text: f.parts }));
    row.appendChild(el('td', { text: isNumber(f.energy) ? f.energy.toFixed(8) : '' }));
    row.appendChild(el('td', { text: kj(f.energy) }));
    row.appendChild(el('td', { text: String(f.structures.length) }));
    var list = el('td', { className: 'state' });
    f.structures.forEach(function (i, m) {
      if (m > 0) list.appendChild(document.createTextNode(', '));
      list.appendChild(link(i, labelOf(i).replace(/^Calculation /, '')));
    });
    row.appendChild(list);
    body.appendChild(row);
    report.fragmentRows.push(f.parts + ' found ' + f.structures.length);
  });
  if (sorting.failed.length) {
    var row = el('tr', { className: 'failed-row' });
    row.appendChild(el('td', { text: 'failed' }));
    row.appendChild(el('td', { colspan: '4' }));
    var list = el('td', { className: 'state' });
    sorting.failed.forEach(function (i, m) {
      if (m > 0) list.appendChild(document.createTextNode(', '));
      list.appendChild(link(i, labelOf(i).replace(/^Calculation /, '')));
    });
    row.appendChild(list);
    body.appendChild(row);
  }
  table.appendChild(body);
  box.appendChild(el('div', { className: 'table-wrap isomer-wrap' }, [table]));
  box.hidden = false;
};
