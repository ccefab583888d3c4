// Draws the charts of a mosa-profile report from the library's answers that the page carries as
// JSON (#report-data). Every figure shown is a field of those answers: the chart definitions below
// only choose marks, axes and tooltips, and compute nothing.
'use strict';

const kindColours = {
  domain: ['compute', 'exchange', 'synchronization', 'idle'],
  range: ['#4c78a8', '#f58518', '#e45756', '#bab0ac'],
};

function count(value) {
  return Number(value).toLocaleString('en-US');
}

function field(name, title, format) {
  const entry = { field: name, title };
  if (format) entry.format = format;
  return entry;
}

// Groups of one query report as bars: busy and work cycles, active tiles and the useful share,
// side by side, the groups in the report's order.
function groupBars(report, title) {
  const y = { field: 'name', type: 'nominal', sort: null, title: null };
  const tooltip = [
    field('name', 'group'),
    field('sample_count', 'samples', ','),
    field('tile_count', 'tiles', ','),
    field('phase_count', 'phases', ','),
    field('phase_cycles', 'busy cycles', ','),
    field('phase_ms', 'busy ms'),
    field('work_cycles', 'work cycles', ','),
    field('average_active_tiles', 'active tiles'),
    field('useful_utilization', 'useful'),
    field('mean_cycles', 'mean cycles'),
    field('p50_cycles', 'p50 cycles', ','),
    field('p95_cycles', 'p95 cycles', ','),
    field('maximum_cycles', 'maximum cycles', ','),
  ];
  const panel = (name, axisTitle, format, colour, first, scale, values) => ({
    width: 200,
    mark: { type: 'bar', color: colour },
    encoding: {
      y: first ? y : { ...y, axis: null },
      x: { field: name, type: 'quantitative', title: axisTitle, axis: { format, values }, scale },
      tooltip,
    },
  });
  return {
    $schema: 'https://vega.github.io/schema/vega-lite/v6.json',
    title,
    data: { values: report.groups },
    hconcat: [
      panel('phase_cycles', 'busy cycles', '~s', '#4c78a8', true),
      panel('work_cycles', 'work cycles', '~s', '#72b7b2', false),
      panel('average_active_tiles', 'active tiles (work / busy)', '~g', '#54a24b', false),
      // A share, on a fixed scale from 0 to 1 (a larger estimate stops at the edge; its tooltip
      // has the figure): a scale taken from the data has nothing to take when no group has one.
      panel('useful_utilization', 'useful share of estimated work', '%', '#eeca3b', false, { domain: [0, 1], clamp: true },
        [0, 0.25, 0.5, 0.75, 1]),
    ],
    config: { mark: { invalid: 'filter' } },
  };
}

// Rows of tiles down, bins of time across, each cell coloured by the kind it was mostly in.
function activityMap(activity) {
  return {
    $schema: 'https://vega.github.io/schema/vega-lite/v6.json',
    data: { values: activity.cells },
    width: 1000,
    height: { step: activity.row_count > 60 ? 5 : 12 },
    mark: { type: 'rect' },
    encoding: {
      x: { field: 'start_cycles', type: 'quantitative', title: 'cycles from the time origin', axis: { format: '~s' }, scale: { nice: false } },
      x2: { field: 'end_cycles' },
      y: { field: 'first_tile', type: 'ordinal', title: 'tiles (first tile of each row)', axis: { labelOverlap: true } },
      color: { field: 'mostly', type: 'nominal', title: 'mostly', scale: kindColours },
      opacity: { field: 'mostly_share', type: 'quantitative', title: 'share of the cell', scale: { domain: [0, 1], range: [0.15, 1] } },
      tooltip: [
        field('first_tile', 'first tile'),
        field('last_tile', 'last tile'),
        field('tile_count', 'tiles in row'),
        field('start_cycles', 'from cycle', ','),
        field('end_cycles', 'to cycle', ','),
        field('mostly', 'mostly'),
        field('mostly_share', 'share of the cell'),
        field('compute_cycles', 'compute tile-cycles', ','),
        field('exchange_cycles', 'exchange tile-cycles', ','),
        field('synchronization_cycles', 'synchronization tile-cycles', ','),
        field('idle_cycles', 'idle tile-cycles', ','),
      ],
    },
  };
}

// Arrival skew at each barrier over time, and the tile that arrived last.
function barrierSkew(barriers) {
  const x = { field: 'last_entry_cycles', type: 'quantitative', title: 'last arrival, cycles from the time origin', axis: { format: '~s' } };
  const colour = { field: 'kind', type: 'nominal', title: 'barrier', scale: { domain: ['synchronization', 'exchange'], range: ['#e45756', '#f58518'] } };
  const tooltip = [
    field('kind', 'barrier'),
    field('epoch', 'epoch'),
    field('phase', 'phase'),
    field('arrival_count', 'arrivals', ','),
    field('first_entry_cycles', 'first arrival', ','),
    field('last_entry_cycles', 'last arrival', ','),
    field('arrival_spread_cycles', 'arrival skew cycles', ','),
    field('last_arriving_tile', 'last tile'),
    field('late_step', 'late step'),
    field('total_wait_cycles', 'wait tile-cycles', ','),
  ];
  return {
    $schema: 'https://vega.github.io/schema/vega-lite/v6.json',
    data: { values: barriers },
    vconcat: [
      {
        width: 1000,
        height: 220,
        mark: { type: 'point', filled: true, opacity: 0.8 },
        encoding: {
          x,
          y: { field: 'arrival_spread_cycles', type: 'quantitative', title: 'arrival skew (cycles)', axis: { format: '~s' } },
          color: colour,
          shape: { field: 'kind', type: 'nominal', title: 'barrier' },
          tooltip,
        },
      },
      {
        width: 1000,
        height: 160,
        mark: { type: 'point', filled: true, opacity: 0.8 },
        encoding: {
          x,
          y: { field: 'last_arriving_tile', type: 'quantitative', title: 'last tile' },
          color: colour,
          tooltip,
        },
      },
    ],
    resolve: { scale: { x: 'shared' } },
  };
}

// Horizontal bars of caused waiting, in the library's order (most waiting first).
function causedWaits(values, category, categoryTitle, extraTooltip, title) {
  return {
    $schema: 'https://vega.github.io/schema/vega-lite/v6.json',
    title,
    data: { values },
    width: 600,
    mark: { type: 'bar', color: '#e45756' },
    encoding: {
      y: { field: category, type: 'nominal', sort: null, title: categoryTitle },
      x: { field: 'caused_wait_cycles', type: 'quantitative', title: 'wait tile-cycles caused', axis: { format: '~s' } },
      tooltip: [
        field(category, categoryTitle),
        field('caused_wait_cycles', 'wait tile-cycles caused', ','),
        field('last_arrivals', 'barriers it arrived last at', ','),
        ...extraTooltip,
      ],
    },
  };
}

function listed(shown, of, what) {
  return shown === of ? `all ${count(of)} ${what}` : `${count(shown)} of ${count(of)} ${what}`;
}

function fillText(data) {
  document.title = `mosa-profile report: ${data.file}`;
  document.getElementById('title').textContent = `mosa-profile report: ${data.file}`;
  document.getElementById('subtitle').textContent =
    `Positions on the ${data.time_line} time line, in cycles from the profile's time origin (the earliest tile entry).`;
  document.getElementById('info').textContent = data.info;
  const activity = data.activity;
  document.getElementById('activity-note').textContent +=
    ` Here: ${count(activity.tile_count)} tiles in ${count(activity.row_count)} rows of ${count(activity.tiles_per_row)},` +
    ` ${count(activity.bin_count)} bins of ${count(activity.bin_cycles)} cycles.`;
  document.getElementById('barriers-note').textContent +=
    ` Shown: ${listed(data.listed.barriers.shown, data.listed.barriers.of, 'barriers')}` +
    (data.listed.barriers.shown === data.listed.barriers.of ? '.' : ', those with the most waiting.');
  const waits = data.waits;
  const rows = [
    ['barriers', 'count', 'barrier cycles', 'wait tile-cycles'],
    ['synchronization', waits.synchronization_barriers, waits.synchronization_cycles, waits.synchronization_wait_cycles],
    ['exchange', waits.exchange_barriers, waits.exchange_cycles, waits.exchange_wait_cycles],
  ];
  const table = document.getElementById('wait-totals');
  rows.forEach((row, index) => {
    const line = table.insertRow();
    row.forEach((value) => {
      const cell = document.createElement(index === 0 ? 'th' : 'td');
      cell.textContent = typeof value === 'number' ? count(value) : value;
      line.appendChild(cell);
    });
  });
}

// Each chart with the list it draws; an empty list gets a line of text instead, since a chart
// of nothing has no scale to draw.
async function drawCharts(data) {
  const kernels = data.listed.kernel_groups;
  const charts = [
    ['chart-kernels', data.kernels.groups, 'No samples selected.',
      groupBars(data.kernels, `By kernel (${listed(kernels.shown, kernels.of, 'groups')}, most busy cycles first)`), 'svg'],
    ['chart-kinds', data.kinds.groups, 'No samples selected.', groupBars(data.kinds, 'By step kind'), 'svg'],
    ['chart-activity', data.activity.cells, 'No sample covers any time.', activityMap(data.activity), 'canvas'],
    ['chart-barriers', data.waits.barriers, 'No synchronization or exchange in this profile.',
      barrierSkew(data.waits.barriers), 'svg'],
    ['chart-wait-tiles', data.waits.tiles, 'No tile arrived at a barrier.',
      causedWaits(data.waits.tiles, 'physical_tile', 'tile',
        [field('arrivals', 'arrivals', ','), field('wait_cycles', 'own wait tile-cycles', ',')],
        `Tiles that cause the most waiting (${listed(data.listed.tiles.shown, data.listed.tiles.of, 'tiles')})`), 'svg'],
    ['chart-late-steps', data.waits.late_steps, 'No barrier had a late step.',
      causedWaits(data.waits.late_steps, 'name', 'late step', [],
        `Late steps that cause the most waiting (${listed(data.listed.late_steps.shown, data.listed.late_steps.of, 'steps')})`), 'svg'],
  ];
  let drawn = 0;
  for (const [id, values, emptyText, chart, renderer] of charts) {
    if (values.length === 0) {
      document.getElementById(id).textContent = emptyText;
      continue;
    }
    await vegaEmbed(`#${id}`, chart, { actions: false, renderer });
    ++drawn;
  }
  document.body.dataset.chartsRendered = String(drawn);
}

const reportData = JSON.parse(document.getElementById('report-data').textContent);
fillText(reportData);
drawCharts(reportData).catch((error) => console.error(`report: a chart failed: ${error}`));
