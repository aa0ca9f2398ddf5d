(function () {
  'use strict';
  var forEach = function (list, f) { Array.prototype.forEach.call(list, f); };

  // Sorting. A cell sorts by its data-value, else its text; a column whose
  // keys are all numbers (or empty) sorts numerically. An empty key is a
  // figure not known: last, whichever way the column is sorted; ties keep
  // the page's own order. Each column's keys are read from the cells once,
  // on its first sort, and kept by row: the rows move, their cells do not
  // change.
  function sortKey(cell) {
    var v = cell.getAttribute('data-value');
    return v !== null ? v : cell.textContent.trim();
  }
  function isNumber(text) { return text !== '' && isFinite(Number(text)); }
  var collator = new Intl.Collator(undefined, {numeric: true});
  var columnKeys = new Map();  // table -> per column {keys: Map(row -> key), numeric}
  function keysOf(table, column, rows) {
    var perColumn = columnKeys.get(table);
    if (!perColumn) {
      perColumn = [];
      columnKeys.set(table, perColumn);
    }
    if (!perColumn[column]) {
      var keys = new Map(), numeric = true;
      rows.forEach(function (row) {
        var k = sortKey(row.cells[column]);
        if (k !== '' && !isNumber(k)) { numeric = false; }
        keys.set(row, k);
      });
      if (numeric) { keys.forEach(function (k, row) { keys.set(row, k === '' ? '' : Number(k)); }); }
      perColumn[column] = {keys: keys, numeric: numeric};
    }
    return perColumn[column];
  }
  // The summary's rows stand in parts, a table each after the first; the
  // bodies that hold a table's rows, in order.
  function bodiesOf(table) {
    if (table.id !== 'summary-table') { return [table.tBodies[0]]; }
    var bodies = [table.tBodies[0]];
    forEach(document.querySelectorAll('#summary .summary-part tbody'), function (b) {
      bodies.push(b);
    });
    return bodies;
  }
  function rowsOf(table) {
    var rows = [];
    bodiesOf(table).forEach(function (b) { rows.push.apply(rows, b.rows); });
    return rows;
  }
  function sortTable(table, column, ascending) {
    var bodies = bodiesOf(table);
    var rows = rowsOf(table);
    var column_ = keysOf(table, column, rows);
    var keys = rows.map(function (row) { return column_.keys.get(row); });
    var numeric = column_.numeric;
    var order = rows.map(function (row, i) { return i; });
    order.sort(function (a, b) {
      var x = keys[a], y = keys[b];
      if (x === '' || y === '') {
        if (x === y) { return a - b; }
        return x === '' ? 1 : -1;
      }
      var c = numeric ? x - y : collator.compare(x, y);
      if (c === 0) { return a - b; }
      return ascending ? c : -c;
    });
    var headings = table.tHead.rows[0].cells;
    forEach(headings, function (th) { th.removeAttribute('aria-sort'); });
    headings[column].setAttribute('aria-sort', ascending ? 'ascending' : 'descending');
    // The rows move while their bodies are out of the document: moves there
    // cost the browser nothing until the bodies are put back, once. Each body
    // keeps as many rows as it had.
    var counts = bodies.map(function (b) { return b.rows.length; });
    var places = bodies.map(function (b) {
      var place = {parent: b.parentNode, next: b.nextSibling};
      place.parent.removeChild(b);
      return place;
    });
    var at = 0;
    bodies.forEach(function (b, n) {
      for (var end = at + counts[n]; at < end; ++at) { b.appendChild(rows[order[at]]); }
      places[n].parent.insertBefore(b, places[n].next);
    });
    if (table.id === 'summary-table') { fitParts(); }
  }
  // A part of the summary out of sight is as tall as its rows shown; one
  // with none shown is hidden.
  function fitParts() {
    forEach(document.querySelectorAll('#summary .summary-part'), function (part) {
      var shown = 0;
      forEach(part.querySelector('tbody').rows, function (row) { if (!row.hidden) { ++shown; } });
      if (part.style.getPropertyValue('--rows') !== String(shown)) {
        part.style.setProperty('--rows', String(shown));
      }
      if (part.hidden !== (shown === 0)) { part.hidden = shown === 0; }
    });
  }

  // The view: the summary's sort and the filters, kept in the address
  // (#sort=size&dir=desc&f=ports,pairs&near=8&sector=123) so that a bookmark
  // opens the page as it was left. With the facts of a player's proxy:
  // f=nofighters,nomines, pairpct=N (a bubble's best pair at least N %), and
  // the port pairs' own filters kind=K (PairKind number) and ppct=N.
  var summary = document.getElementById('summary-table');
  function emptyView() {
    return {sort: null, dir: 'asc', flags: [], near: null, sector: '', pairpct: null,
            kind: '', ppct: null};
  }
  var view = emptyView();
  var FLAGS = ['unexplored', 'plotonly', 'backdoor', 'ports', 'pairs', 'nofighters', 'nomines'];

  function readAddress() {
    var hash = location.hash.replace(/^#/, '');
    if (hash.indexOf('=') < 0) { return; }
    view = emptyView();
    hash.split('&').forEach(function (part) {
      var at = part.indexOf('=');
      if (at < 0) { return; }
      var name = part.slice(0, at), value = decodeURIComponent(part.slice(at + 1));
      if (name === 'sort') { view.sort = value; }
      if (name === 'dir') { view.dir = value === 'desc' ? 'desc' : 'asc'; }
      if (name === 'f') {
        view.flags = value.split(',').filter(function (f) { return FLAGS.indexOf(f) >= 0; });
      }
      if (name === 'near' && /^[0-9]+$/.test(value)) { view.near = Number(value); }
      if (name === 'sector' && /^[0-9]+$/.test(value)) { view.sector = value; }
      if (name === 'pairpct' && /^[0-9]+$/.test(value)) { view.pairpct = Number(value); }
      if (name === 'kind' && /^[0-2]$/.test(value)) { view.kind = value; }
      if (name === 'ppct' && /^[0-9]+$/.test(value)) { view.ppct = Number(value); }
    });
  }
  function writeAddress() {
    var parts = [];
    if (view.sort) { parts.push('sort=' + encodeURIComponent(view.sort), 'dir=' + view.dir); }
    if (view.flags.length) { parts.push('f=' + view.flags.join(',')); }
    if (view.near !== null) { parts.push('near=' + view.near); }
    if (view.sector !== '') { parts.push('sector=' + view.sector); }
    if (view.pairpct !== null) { parts.push('pairpct=' + view.pairpct); }
    if (view.kind !== '') { parts.push('kind=' + view.kind); }
    if (view.ppct !== null) { parts.push('ppct=' + view.ppct); }
    var address = location.pathname + location.search + (parts.length ? '#' + parts.join('&') : '');
    try {
      history.replaceState(null, '', address);
    } catch (e) {
      // A page opened where the address cannot change still works.
    }
  }

  function headingColumn(table, key) {
    var cells = table.tHead ? table.tHead.rows[0].cells : [];
    for (var i = 0; i < cells.length; ++i) {
      if (cells[i].getAttribute('data-key') === key) { return i; }
    }
    return -1;
  }

  function makeSortable(table) {
    var headings = table.tHead ? table.tHead.rows[0].cells : [];
    forEach(headings, function (th, column) {
      th.setAttribute('tabindex', '0');
      function sortHere() {
        var ascending = th.getAttribute('aria-sort') !== 'ascending';
        sortTable(table, column, ascending);
        if (table === summary) {
          view.sort = th.getAttribute('data-key');
          view.dir = ascending ? 'asc' : 'desc';
          writeAddress();
        }
      }
      th.addEventListener('click', sortHere);
      th.addEventListener('keydown', function (e) {
        if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); sortHere(); }
      });
    });
  }
  forEach(document.querySelectorAll('table.sortable'), makeSortable);

  // Folded content (the lists' rows, the report's text of each bubble) waits
  // as the text of a data block in the element it belongs in (see the page's
  // making): it is made when its part of the page is unfolded; the lists'
  // rows all at once when a filter first needs them.
  var FOLDED = 'script[type="text/x-covescope-folded"]';
  function unfold(block) { block.parentNode.innerHTML = block.textContent; }
  function makeAllRows() { forEach(document.querySelectorAll('tbody > ' + FOLDED), unfold); }
  document.addEventListener('toggle', function (e) {
    if (e.target.open && e.target.querySelectorAll) {
      forEach(e.target.querySelectorAll(FOLDED), unfold);
    }
  }, true);

  // Filters: the sector box shows only what holds the sector typed; the
  // check boxes and the distance box hide bubbles by what their summary row
  // says. A bubble's article follows its row.
  // What the filters show or hide, found on the first filter: a page opened
  // with none has nothing to hide.
  var holders = null;
  var anyHidden = false;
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
  var nearBox = document.getElementById('near-filter');
  var pairPctBox = document.getElementById('pairpct-filter');
  var kindBox = document.getElementById('pair-kind-filter');
  var pairPercentBox = document.getElementById('pair-percent-filter');
  var filtersLabel = document.querySelector('details.filters > summary');
  var boxes = {};
  FLAGS.forEach(function (f) { boxes[f] = document.getElementById('filter-' + f); });
  var rowOf = {};
  if (summary) {
    rowsOf(summary).forEach(function (row) { rowOf[row.id.slice(4)] = row; });
  }

  function passes(row) {
    var d = row.dataset;
    if (view.flags.indexOf('unexplored') >= 0 && d.unexplored) { return false; }
    if (view.flags.indexOf('plotonly') >= 0 && d.plotonly) { return false; }
    if (view.flags.indexOf('backdoor') >= 0 && d.backdoor) { return false; }
    if (view.flags.indexOf('ports') >= 0 && d.ports === '0') { return false; }
    if (view.flags.indexOf('pairs') >= 0 && d.pairs === '0') { return false; }
    if (view.flags.indexOf('nofighters') >= 0 && d.fighters) { return false; }
    if (view.flags.indexOf('nomines') >= 0 && d.mines) { return false; }
    if (view.pairpct !== null &&
        (d.pairpct === undefined || Number(d.pairpct) < view.pairpct)) { return false; }
    if (view.near !== null && (d.home === undefined || Number(d.home) > view.near)) { return false; }
    return true;
  }

  // A row of the port pairs by stock: its kind and lowest percentage.
  function pairPasses(row) {
    var d = row.dataset;
    if (view.kind !== '' && d.kind !== view.kind) { return false; }
    if (view.ppct !== null && (d.lowest === undefined || Number(d.lowest) < view.ppct)) {
      return false;
    }
    return true;
  }

  function applyFilters() {
    var text = view.sector;
    var sector = /^[0-9]+$/.test(text) ? Number(text) : null;
    var shown = 0, total = 0;
    var active = view.flags.length + (view.near !== null ? 1 : 0) +
                 (view.pairpct !== null ? 1 : 0);
    var filtered = sector !== null || active > 0;
    var hiding = filtered || view.kind !== '' || view.ppct !== null;
    var needed = hiding || anyHidden;  // something to hide, or to show again
    if (needed && !holders) {
      makeAllRows();
      holders = Array.prototype.slice.call(document.querySelectorAll('[data-sectors]'));
    }
    anyHidden = hiding;
    (needed ? holders : []).forEach(function (element) {
      var show = sector === null || sectorsOf(element).has(sector);
      var row = element.tagName === 'TR' && rowOf[element.id.slice(4)] === element ? element :
                element.classList.contains('bubble') ? rowOf[element.id.slice(7)] : null;
      if (row && !passes(row)) { show = false; }
      if (element.hasAttribute('data-kind') && !pairPasses(element)) { show = false; }
      if (element.hidden === show) { element.hidden = !show; }
      if (element.classList.contains('bubble')) {
        ++total;
        if (show) { ++shown; }
      }
    });
    if (needed) { fitParts(); }
    if (filtersLabel) { setText(filtersLabel, active ? 'Filters (' + active + ' on)' : 'Filters'); }
    if (input.value.trim() !== '' && sector === null) {
      setText(status, 'Type a sector number.');
    } else if (!filtered) {
      setText(status, '');
    } else {
      setText(status, shown + ' of ' + total + (total === 1 ? ' bubble' : ' bubbles') +
                      ' shown' + (sector !== null ? ', holding sector ' + sector : '') + '.');
    }
  }
  // A text that stays as it was leaves the page's layout alone.
  function setText(element, text) {
    if (element.textContent !== text) { element.textContent = text; }
  }

  function readControls() {
    view.sector = input.value.trim();
    view.flags = FLAGS.filter(function (f) { return boxes[f] && boxes[f].checked; });
    var near = nearBox ? nearBox.value.trim() : '';
    view.near = /^[0-9]+$/.test(near) ? Number(near) : null;
    var pairpct = pairPctBox ? pairPctBox.value.trim() : '';
    view.pairpct = /^[0-9]+$/.test(pairpct) ? Number(pairpct) : null;
    view.kind = kindBox ? kindBox.value : '';
    var ppct = pairPercentBox ? pairPercentBox.value.trim() : '';
    view.ppct = /^[0-9]+$/.test(ppct) ? Number(ppct) : null;
  }
  function showControls() {
    input.value = view.sector;
    FLAGS.forEach(function (f) { if (boxes[f]) { boxes[f].checked = view.flags.indexOf(f) >= 0; } });
    if (nearBox) { nearBox.value = view.near === null ? '' : String(view.near); }
    if (pairPctBox) { pairPctBox.value = view.pairpct === null ? '' : String(view.pairpct); }
    if (kindBox) { kindBox.value = view.kind; }
    if (pairPercentBox) { pairPercentBox.value = view.ppct === null ? '' : String(view.ppct); }
  }
  function onChange() {
    readControls();
    applyFilters();
    writeAddress();
  }

  // The view the address holds, on opening the page and when the address is
  // changed by hand (the page's own changes replace it without an event).
  function showAddress() {
    readAddress();
    showControls();
    if (summary && view.sort) {
      var column = headingColumn(summary, view.sort);
      if (column >= 0) { sortTable(summary, column, view.dir !== 'desc'); }
    }
    applyFilters();
  }
  if (input) {
    input.addEventListener('input', onChange);
    if (nearBox) { nearBox.addEventListener('input', onChange); }
    if (pairPctBox) { pairPctBox.addEventListener('input', onChange); }
    if (kindBox) { kindBox.addEventListener('change', onChange); }
    if (pairPercentBox) { pairPercentBox.addEventListener('input', onChange); }
    FLAGS.forEach(function (f) { if (boxes[f]) { boxes[f].addEventListener('change', onChange); } });
    showAddress();
    window.addEventListener('hashchange', function () {
      if (location.hash.indexOf('=') >= 0) { showAddress(); }
    });
  }

  // Jumps inside the page scroll to their target and leave the address to
  // the view, so that a bookmark keeps the sort and the filters.
  document.addEventListener('click', function (e) {
    var link = e.target.closest ? e.target.closest('a[href^="#"]') : null;
    if (!link || e.button !== 0 || e.ctrlKey || e.metaKey || e.shiftKey) { return; }
    var target = document.getElementById(link.getAttribute('href').slice(1));
    if (!target) { return; }
    e.preventDefault();
    target.scrollIntoView();
    if (target.tabIndex < 0) { target.setAttribute('tabindex', '-1'); }
    target.focus({preventScroll: true});
  });

  // The sticky bar's height, which every jump target leaves free above it:
  // noted when the browser has laid the bar out, rather than asked for at
  // once (which would lay the whole page out while it opens), and only when
  // it changed, since every element's style depends on it.
  var bar = document.querySelector('.filter');
  var barHeight = null;
  function noteBarHeight(height) {
    height = Math.round(height);
    if (height !== barHeight) {
      barHeight = height;
      document.documentElement.style.setProperty('--bar-height', height + 'px');
    }
  }
  if (bar && window.ResizeObserver) {
    new ResizeObserver(function (entries) {
      var box = entries[entries.length - 1].borderBoxSize;
      noteBarHeight(box && box.length ? box[0].blockSize : bar.offsetHeight);
    }).observe(bar);
  } else if (bar) {
    noteBarHeight(bar.offsetHeight);
    window.addEventListener('resize', function () { noteBarHeight(bar.offsetHeight); });
  }

  // The maps wait as the text of one block at the end of the page, parted
  // by form feeds (see the page's making); a map's frame holds its index
  // there. It is put into the document when its bubble comes within a screen
  // of the window, when its full window opens, or when the page is printed,
  // so that the page opens without building a thousand maps. A bubble's
  // sector facts wait the same way in a block of their own, the bubble
  // holding their index (data-facts), and go after the bubble's facts at the
  // same times. Each block is read once, when it is first needed.
  var texts = {};
  function waitingText(id, index) {
    if (!texts[id]) {
      var block = document.getElementById(id);
      texts[id] = block ? block.textContent.split('\f') : [];
    }
    return texts[id][Number(index)] || '';
  }
  function drawMap(frame) {
    if (!frame || !frame.classList.contains('pending')) { return; }
    frame.innerHTML = waitingText('maps', frame.getAttribute('data-map'));
    frame.classList.remove('pending');
  }
  function drawFacts(article) {
    var index = article.getAttribute('data-facts');
    if (index === null) { return; }
    article.removeAttribute('data-facts');
    var facts = article.querySelector('dl.facts');
    if (!facts) { return; }
    facts.insertAdjacentHTML('afterend', waitingText('sector-facts', index));
    var table = facts.nextElementSibling && facts.nextElementSibling.querySelector('table.sortable');
    if (table) { makeSortable(table); }
  }
  function drawNear(article) {
    forEach(article.querySelectorAll('.map-frame.pending'), drawMap);
    drawFacts(article);
  }
  function drawAll() {
    forEach(document.querySelectorAll('.map-frame.pending'), drawMap);
    forEach(document.querySelectorAll('article[data-facts]'), drawFacts);
  }
  var nearWatch = window.IntersectionObserver ? new IntersectionObserver(function (entries) {
    entries.forEach(function (entry) {
      if (entry.isIntersecting) {
        nearWatch.unobserve(entry.target);
        drawNear(entry.target);
      }
    });
  }, {rootMargin: '100% 0px'}) : null;
  if (nearWatch) {
    // The bubble is watched, not what waits in it: a bubble off screen is not
    // laid out (content-visibility), so what is inside it has no place to
    // watch.
    forEach(document.querySelectorAll('article.bubble'), function (article) {
      if (article.hasAttribute('data-facts') || article.querySelector('.map-frame.pending')) {
        nearWatch.observe(article);
      }
    });
  } else {
    drawAll();
  }
  window.addEventListener('beforeprint', drawAll);

  // The full-window map: the map's own svg element moves into a dialog (so no id
  // is doubled) and back when it closes. Wheel or buttons zoom, a drag pans,
  // two fingers pinch; Escape or the Close button closes it.
  var viewer = null;
  function makeViewer() {
    var dialog = document.createElement('dialog');
    dialog.id = 'map-viewer';
    dialog.innerHTML =
        '<div class="viewer-bar"><span class="viewer-title"></span>' +
        '<button type="button" data-zoom="out" aria-label="Zoom out">\u2212</button>' +
        '<button type="button" data-zoom="in" aria-label="Zoom in">+</button>' +
        '<button type="button" data-zoom="fit">Fit</button>' +
        '<button type="button" class="viewer-close">Close</button></div>' +
        '<div class="viewer-pane"></div>';
    document.body.appendChild(dialog);
    var pane = dialog.querySelector('.viewer-pane');
    var state = {svg: null, home: null, scale: 1, x: 0, y: 0, width: 0, height: 0};
    var pointers = new Map();
    var pinch = null;
    function apply() {
      state.svg.style.transform =
          'translate(' + state.x + 'px,' + state.y + 'px) scale(' + state.scale + ')';
    }
    function zoomAt(factor, cx, cy) {
      var scale = Math.min(Math.max(state.scale * factor, 0.1), 20);
      factor = scale / state.scale;
      state.x = cx - (cx - state.x) * factor;
      state.y = cy - (cy - state.y) * factor;
      state.scale = scale;
      apply();
    }
    function fit() {
      var w = pane.clientWidth, h = pane.clientHeight;
      state.scale = Math.min(w / state.width, h / state.height, 4);
      state.x = (w - state.width * state.scale) / 2;
      state.y = Math.max((h - state.height * state.scale) / 2, 0);
      apply();
    }
    dialog.querySelector('.viewer-bar').addEventListener('click', function (e) {
      var zoom = e.target.getAttribute('data-zoom');
      if (zoom === 'fit') { fit(); }
      if (zoom === 'in' || zoom === 'out') {
        zoomAt(zoom === 'in' ? 1.25 : 0.8, pane.clientWidth / 2, pane.clientHeight / 2);
      }
      if (e.target.classList.contains('viewer-close')) { dialog.close(); }
    });
    pane.addEventListener('wheel', function (e) {
      e.preventDefault();
      var box = pane.getBoundingClientRect();
      zoomAt(Math.exp(-e.deltaY * 0.0015), e.clientX - box.left, e.clientY - box.top);
    }, {passive: false});
    pane.addEventListener('pointerdown', function (e) {
      pane.setPointerCapture(e.pointerId);
      pointers.set(e.pointerId, {x: e.clientX, y: e.clientY});
      pinch = null;
    });
    pane.addEventListener('pointermove', function (e) {
      var last = pointers.get(e.pointerId);
      if (!last) { return; }
      var now = {x: e.clientX, y: e.clientY};
      pointers.set(e.pointerId, now);
      if (pointers.size === 1) {
        state.x += now.x - last.x;
        state.y += now.y - last.y;
        apply();
      } else if (pointers.size === 2) {
        var p = Array.from(pointers.values());
        var distance = Math.hypot(p[0].x - p[1].x, p[0].y - p[1].y);
        var box = pane.getBoundingClientRect();
        if (pinch) {
          zoomAt(distance / pinch, (p[0].x + p[1].x) / 2 - box.left,
                 (p[0].y + p[1].y) / 2 - box.top);
        }
        pinch = distance;
      }
    });
    function release(e) { pointers.delete(e.pointerId); pinch = null; }
    pane.addEventListener('pointerup', release);
    pane.addEventListener('pointercancel', release);
    dialog.addEventListener('close', function () {
      if (state.svg) {
        state.svg.style.transform = '';
        state.svg.style.width = '';
        state.svg.style.height = '';
        state.home.appendChild(state.svg);
        state.svg = null;
      }
      document.documentElement.classList.remove('viewing');
    });
    return {
      open: function (figure) {
        drawMap(figure.querySelector('.map-frame'));
        var svg = figure.querySelector('svg');
        if (!svg) { return; }
        var box = svg.viewBox && svg.viewBox.baseVal;
        state.width = box && box.width ? box.width : svg.getBoundingClientRect().width;
        state.height = box && box.height ? box.height : svg.getBoundingClientRect().height;
        state.svg = svg;
        // One unit of the map's own drawing to a pixel at scale 1.
        svg.style.width = state.width + 'px';
        svg.style.height = state.height + 'px';
        state.home = figure.querySelector('.map-frame') || figure;
        dialog.querySelector('.viewer-title').textContent = figure.getAttribute('aria-label');
        pane.appendChild(svg);
        document.documentElement.classList.add('viewing');
        dialog.showModal();
        fit();
      }
    };
  }
  document.addEventListener('click', function (e) {
    var button = e.target.closest ? e.target.closest('button.enlarge') : null;
    if (!button) { return; }
    viewer = viewer || makeViewer();
    viewer.open(button.closest('figure'));
  });
})();
