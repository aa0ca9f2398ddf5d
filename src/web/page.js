(function () {
  'use strict';
  function sortKey(cell) {
    var v = cell.getAttribute('data-value');
    return v !== null ? v : cell.textContent.trim();
  }
  function isNumber(text) { return text !== '' && isFinite(Number(text)); }
  function sortTable(table, column, heading) {
    var body = table.tBodies[0];
    var rows = Array.prototype.slice.call(body.rows);
    var keys = rows.map(function (row) { return sortKey(row.cells[column]); });
    var numeric = keys.every(function (k) { return k === '' || isNumber(k); });
    var ascending = heading.getAttribute('aria-sort') !== 'ascending';
    var order = rows.map(function (row, i) { return i; });
    order.sort(function (a, b) {
      var x = keys[a], y = keys[b];
      if (x === '' || y === '') {
        if (x === y) { return a - b; }
        return x === '' ? 1 : -1;
      }
      var c = numeric ? Number(x) - Number(y) : x.localeCompare(y, undefined, {numeric: true});
      if (c === 0) { return a - b; }
      return ascending ? c : -c;
    });
    Array.prototype.forEach.call(heading.parentNode.cells, function (th) {
      th.removeAttribute('aria-sort');
    });
    heading.setAttribute('aria-sort', ascending ? 'ascending' : 'descending');
    var fragment = document.createDocumentFragment();
    order.forEach(function (i) { fragment.appendChild(rows[i]); });
    body.appendChild(fragment);
  }
  Array.prototype.forEach.call(document.querySelectorAll('table.sortable'), function (table) {
    var headings = table.tHead ? table.tHead.rows[0].cells : [];
    Array.prototype.forEach.call(headings, function (th, column) {
      th.setAttribute('tabindex', '0');
      th.addEventListener('click', function () { sortTable(table, column, th); });
      th.addEventListener('keydown', function (e) {
        if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); sortTable(table, column, th); }
      });
    });
  });
  var holders = Array.prototype.slice.call(document.querySelectorAll('[data-sectors]'));
  var sets = new Map();
  function sectorsOf(element) {
    var set = sets.get(element);
    if (!set) {
      set = new Set(element.getAttribute('data-sectors').split(' ').filter(Boolean).map(Number));
      sets.set(element, set);
    }
    return set;
  }
  var input = document.getElementById('sector-filter');
  var status = document.getElementById('filter-status');
  function applyFilter() {
    var text = input.value.trim();
    var sector = /^[0-9]+$/.test(text) ? Number(text) : null;
    var bubbles = 0;
    holders.forEach(function (element) {
      var show = sector === null || sectorsOf(element).has(sector);
      element.hidden = !show;
      if (show && element.classList.contains('bubble')) { ++bubbles; }
    });
    if (sector === null) {
      status.textContent = text === '' ? '' : 'Type a sector number.';
    } else {
      status.textContent = bubbles === 1 ? '1 bubble holds sector ' + sector + '.'
                                         : bubbles + ' bubbles hold sector ' + sector + '.';
    }
  }
  if (input) {
    input.addEventListener('input', applyFilter);
    applyFilter();
  }
})();
