/*
 * Renders finished script runs as one HTML page and writes it to disk. The timeline of each run
 * that was not refused becomes a Picture, which sorts the marks into lanes of bars; svg_of turns
 * their times into positions, and report_html puts heading, counts and findings around each
 * drawing. Marks also carry their times as data attributes, from which the embedded script places
 * them afresh at every zoom. The layout numbers and class names are therefore shared between the
 * C++ code, the style sheet and the script, and a change to one has to be carried to the others.
 */
#include "app/report.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>

#include "platform/files.h"
#include "session/words.h"

namespace app {

using namespace session;

using script::Finding;
using script::RunResult;
using session::Lane;
using session::Mark;
using session::Timeline;

namespace {

// For times the page's script parses back and places marks from. Six decimals keep them apart even
// when zoomed down to a frame: 1/60 s is written as 0.016667, where the one decimal of px would
// give 0.0.
std::string num(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.6f", v);
  return buffer;
}

// For places and sizes in the drawing. A tenth of a pixel is enough, as the script works out new
// positions from the times and not from these rounded numbers.
std::string px(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f", v);
  return buffer;
}

// The picture's geometry: lane labels on the left, the time axis across the chart.
constexpr double kLabelWidth = 230, kChartWidth = 1100, kLaneHeight = 18, kAxisHeight = 24;
// Shorter than this, an object's showing is a blink: too short to be seen, in the game or the chart.
constexpr double kBlinkSeconds = 0.1;

// A bar from `start` to `end` (a tick when they are equal), with what it stands for.
struct Bar {
  double start = 0, end = 0;
  std::string title;  // the trace lines, shown on hover
  std::string label;  // written on the bar
  std::string kind;   // the CSS class
};

// One lane of the chart. The kind matters to svg_of only when it is "failure", which adds a line
// down through the lanes below; the colour of a bar comes from the bar's own kind.
struct Row {
  std::string name;
  std::string kind;
  std::vector<Bar> bars;
};

class Picture {
 public:
  // Keeps a reference to the timeline, which must outlive the picture. The end is settled here
  // because bars still open at the end of the run are drawn up to it: a run of 10 s at a step of
  // 0.02 gives 10 * 1.02 + 0.02 = 10.22. The floor of 0.001 keeps it above zero for an empty
  // timeline, since svg_of divides by it and nice_step takes its logarithm.
  explicit Picture(const Timeline& t) : t_(t) {
    for (const Mark& m : t.marks) end_ = std::max(end_, m.time);
    // A little room after the last mark, so that what happens at the end stands clear of the border.
    end_ = std::max({end_, t.end, 0.001}) * 1.02 + t.step;
    // A scene mark without a name is a launch and not a load, so it is left out here as it is in
    // objects.
    for (const Mark& m : t.marks) {
      if (m.lane == Lane::scene && !m.name.empty()) loads_.push_back(m.time);
    }
  }

  // The order here is the order of the lanes from top to bottom. Failures come first so that their
  // lines can run down across the rest.
  std::vector<Row> rows() const {
    std::vector<Row> out;
    out.push_back(failures());
    out.push_back(scenes());
    for (Row& r : fold_brief(objects(Lane::object))) out.push_back(std::move(r));
    // Cut scenes share one lane, unlike objects, so each bar has to carry the name that its own
    // lane would have shown.
    Row cut{"cut scenes", "cut", {}};
    for (Row& r : objects(Lane::cut_scene)) {
      for (Bar& b : r.bars) {
        b.label = r.name;
        cut.bars.push_back(std::move(b));
      }
    }
    out.push_back(std::move(cut));
    out.push_back(ticks("log", Lane::log, "log"));
    out.push_back(ticks("analytics events", Lane::event, "event"));
    out.push_back(ticks("store writes", Lane::store, "store"));
    out.push_back(time_scale());
    out.push_back(ticks("commands", Lane::command, "command"));
    out.push_back(ticks("platform", Lane::platform, "platform"));
    return out;
  }

  double end() const { return end_; }

 private:
  // The next scene load after `t`, or the end: where a scene's objects go.
  double next_load(double t) const {
    // Takes the first load strictly later than the time, which relies on the loads being in time
    // order. A load at that very moment does not count.
    for (double load : loads_) {
      if (load > t) return load;
    }
    return end_;
  }
  // A load at exactly this time counts, and with no load so far the answer is 0, the start of the
  // run.
  double last_load(double t) const {
    double found = 0;
    for (double load : loads_) {
      if (load <= t) found = load;
    }
    return found;
  }

  Row failures() const {
    Row row{"failed expectations", "failure", {}};
    for (const Mark& m : t_.marks) {
      if (m.lane == Lane::failure)
        row.bars.push_back({m.time, m.time, m.line, m.line, m.error ? "failure error" : "failure"});
    }
    return row;
  }

  // A scene lasts until the next scene mark, whichever kind it is. With a launch at 0, a load of A
  // at 0.5, a load of B at 4 and an end of 10.22, the lane gets a tick at 0, A from 0.5 to 4 and B
  // from 4 to 10.22. The pointer to the open mark stays good because the timeline's marks are not
  // changed meanwhile.
  Row scenes() const {
    Row row{"scene", "scene", {}};
    const Mark* open = nullptr;
    for (const Mark& m : t_.marks) {
      if (m.lane != Lane::scene) continue;
      if (open) row.bars.push_back({open->time, m.time, open->line, open->name, "scene"});
      open = m.name.empty() ? nullptr : &m;
      if (!open) row.bars.push_back({m.time, m.time, m.line, "", "launch"});
    }
    if (open) row.bars.push_back({open->time, end_, open->line, open->name, "scene"});
    return row;
  }

  // A lane per object, in the order they first changed: a bar while it was shown.
  std::vector<Row> objects(Lane lane) const {
    std::vector<Row> out;
    const std::string kind = lane == Lane::cut_scene ? "cut" : "object";
    // Holds positions in the result and not pointers to rows, because the vector may move its rows
    // as it grows.
    std::map<std::string, size_t> index;
    struct Open {
      double start = 0;
      std::string line;
    };
    std::map<std::string, Open> open;
    // Finishes the bar of an object that is showing and forgets it; for any other name it does
    // nothing. The title gets the line that showed the object and, if there is one, the line that
    // hid it.
    auto close = [&](const std::string& name, double end, const std::string& line) {
      auto it = open.find(name);
      if (it == open.end()) return;
      out[index[name]].bars.push_back(
          {it->second.start, end, it->second.line + (line.empty() ? "" : "\n" + line), "", kind});
      open.erase(it);
    };
    for (const Mark& m : t_.marks) {
      if (m.lane == Lane::scene && !m.name.empty()) {
        // The objects of the scene before go with it.
        std::vector<std::string> names;
        // The names are copied out first because close erases from the map, which would pull the
        // entry out from under a loop over it.
        for (const auto& [name, o] : open) names.push_back(name);
        for (const std::string& name : names) close(name, m.time, "");
        continue;
      }
      if (m.lane != lane) continue;
      if (!index.count(m.name)) {
        index[m.name] = out.size();
        out.push_back({"#" + m.name, kind, {}});
      }
      if (m.shown) {
        // Being shown again while already showing changes nothing: the bar keeps its first start
        // and line.
        if (!open.count(m.name)) open[m.name] = {m.time, m.line};
      } else if (open.count(m.name)) {
        close(m.name, m.time, m.line);
      } else {
        // Shown since its scene was built.
        out[index[m.name]].bars.push_back({last_load(m.time), m.time, m.line, "", kind});
      }
    }
    // What is left was not hidden before the run ended. With the marks in time order a later load
    // would have closed it already, so these bars reach the end of the picture.
    std::vector<std::string> names;
    for (const auto& [name, o] : open) names.push_back(name);
    for (const std::string& name : names) close(name, next_load(open[name].start), "");
    return out;
  }

  // Objects only ever shown in blinks, for less than a tenth of a second (panels switched on and off
  // again as a scene starts), share one lane at the place of the first of them, so that a dozen
  // slivers do not push the rest of the chart out of sight. Bars of one moment become one bar with
  // all their lines.
  std::vector<Row> fold_brief(std::vector<Row> rows) const {
    // Under the tenth by at least half a frame, so that a showing of a tenth is none.
    auto blink = [&](const Bar& b) { return b.end - b.start < kBlinkSeconds - t_.step / 2; };
    auto brief = [&](const Row& r) {
      // The test for emptiness is needed because all_of holds for an empty range, which would
      // count a row without bars as brief.
      return !r.bars.empty() && std::all_of(r.bars.begin(), r.bars.end(), blink);
    };
    const auto count = static_cast<size_t>(std::count_if(rows.begin(), rows.end(), brief));
    // A single brief object keeps its own lane and name; folding it would save no room.
    if (count < 2) return rows;
    std::vector<Row> out;
    Row folded{std::to_string(count) + " objects shown under 0.1 s", "object", {}};
    size_t at = 0;
    for (Row& r : rows) {
      if (!brief(r)) {
        out.push_back(std::move(r));
        continue;
      }
      // Remembers where the first brief row would have stood among the rows kept. The check works
      // because a brief row has at least one bar, so the folded lane is no longer empty after the
      // first of them.
      if (folded.bars.empty()) at = out.size();
      for (Bar& b : r.bars) folded.bars.push_back(std::move(b));
    }
    // The merging below compares a bar only with the one before it, so bars that start together
    // have to be neighbours. The stable sort leaves those in the order of their lanes, and their
    // lines are joined in that order.
    std::stable_sort(folded.bars.begin(), folded.bars.end(),
                     [](const Bar& a, const Bar& b) { return a.start < b.start; });
    std::vector<Bar> merged;
    for (Bar& b : folded.bars) {
      // Exact comparison of doubles is meant here: objects switched by marks of the same moment
      // carry the same stored time. Three objects shown from 1.0 to 1.02 become one bar with three
      // titles.
      if (!merged.empty() && merged.back().start == b.start && merged.back().end == b.end) {
        merged.back().title += "\n" + b.title;
      } else {
        merged.push_back(std::move(b));
      }
    }
    folded.bars = std::move(merged);
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), std::move(folded));
    return out;
  }

  // Every mark of the lane becomes a bar of no length. An error adds a second class to the first,
  // so a rule such as .m.log.error can recolour it while the plain rule still applies.
  Row ticks(std::string name, Lane lane, const std::string& kind) const {
    Row row{std::move(name), kind, {}};
    for (const Mark& m : t_.marks) {
      if (m.lane == lane) row.bars.push_back({m.time, m.time, m.line, "", m.error ? kind + " error" : kind});
    }
    return row;
  }

  // Lays the run out as stretches of constant scale, starting from an assumed 1. If marks set it
  // to 0 at 2 s and back to 1 at 3 s, the bars are 0 to 2 plain, 2 to 3 changed, and 3 to the end
  // plain.
  Row time_scale() const {
    Row row{"time scale", "timescale", {}};
    double start = 0;
    std::string value = "1", line = "time scale 1 at the start";
    auto close = [&](double end) {
      // A stretch of no length is dropped at normal scale but kept as a tick at any other, so that
      // a change undone in the same moment still shows. The scale is compared as text: only
      // exactly "1" counts as normal.
      if (end > start || value != "1")
        row.bars.push_back({start, end, line, value, value == "1" ? "timescale" : "timescale changed"});
    };
    for (const Mark& m : t_.marks) {
      if (m.lane != Lane::time_scale) continue;
      close(m.time);
      start = m.time;
      value = m.name;
      line = m.line;
    }
    close(end_);
    return row;
  }

  const Timeline& t_;
  double end_ = 0;
  std::vector<double> loads_;
};

// Picks a distance between axis labels of 1, 2 or 5 times a power of ten, which gives ten steps or
// fewer over the span. For 14 s the raw step is 1.4 and the power 1, so 2 is the first that is
// large enough; for 61.2 s the raw step is 6.12 and none of the three will do, so it is 10. The
// span must be above zero. The function nice in the script follows the same rule.
double nice_step(double span) {
  const double raw = span / 10;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double f : {1.0, 2.0, 5.0}) {
    if (f * power >= raw) return f * power;
  }
  return 10 * power;
}

// Draws one run at full view. The number is the run's place in the report and goes into the id of
// the clip path, since ids are shared by the whole page and two drawings must not use the same
// one. The height follows from the number of lanes: eleven of them give 24 + 18 * 11 + 4 = 226.
std::string svg_of(const Timeline& t, size_t number) {
  const Picture picture(t);
  const std::vector<Row> rows = picture.rows();
  const double end = picture.end();
  const double height = kAxisHeight + kLaneHeight * static_cast<double>(rows.size()) + 4;
  // Maps 0 to the right edge of the label column and the end to the right edge of the chart: with
  // an end of 10, 5 s lands at 230 + 0.5 * 1100 = 780. The script's X does the same for the part
  // in view.
  auto x = [&](double time) { return kLabelWidth + time / end * kChartWidth; };
  std::string s;
  const std::string clip = "clip" + std::to_string(number);
  s += "<svg class=\"run\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
       px(kLabelWidth + kChartWidth + 10) + "\" height=\"" + px(height) + "\" data-end=\"" + num(end) +
       "\" data-step=\"" + num(t.step) + "\">\n";
  s += "<defs><clipPath id=\"" + clip + "\"><rect x=\"" + px(kLabelWidth) + "\" y=\"0\" width=\"" +
       px(kChartWidth) + "\" height=\"" + px(height) + "\"/></clipPath></defs>\n";
  // Lane backgrounds and labels.
  for (size_t i = 0; i < rows.size(); ++i) {
    const double y = kAxisHeight + kLaneHeight * static_cast<double>(i);
    // The length is counted in bytes, so a name with accents is shortened sooner than its look
    // suggests. The whole name stays in the title shown on hover and in data-lane.
    const std::string shown =
        rows[i].name.size() > 32 ? std::string(cut_between_characters(rows[i].name, 31)) + "…" : rows[i].name;
    s += "<g class=\"lane\" data-lane=\"" + markup_escaped(rows[i].name, true) + "\"><rect class=\"bg" +
         std::string(i % 2 ? " odd" : "") + "\" x=\"0\" y=\"" + px(y) + "\" width=\"" +
         px(kLabelWidth + kChartWidth) + "\" height=\"" + px(kLaneHeight) +
         "\"/><text class=\"name\" x=\"4\" y=\"" + px(y + 13) + "\">" + markup_escaped(shown) + "<title>" +
         markup_escaped(rows[i].name) + "</title></text></g>\n";
  }
  // The axis, drawn again by the script at every zoom.
  s += "<g class=\"axis\">";
  const double step = nice_step(end);
  // The last label stops short of the right edge.
  for (double tick = 0; x(tick) <= kLabelWidth + kChartWidth - 30; tick += step) {
    char label[32];
    std::snprintf(label, sizeof label, "%g s", tick);
    s += "<line x1=\"" + px(x(tick)) + "\" x2=\"" + px(x(tick)) + "\" y1=\"" + px(kAxisHeight - 6) +
         "\" y2=\"" + px(height) + "\"/><text x=\"" + px(x(tick) + 2) + "\" y=\"" + px(kAxisHeight - 9) +
         "\">" + label + "</text>";
  }
  // The clip matters once the script zooms or pans: bars that began before the view then get
  // positions left of the chart and would cover the lane labels.
  s += "</g>\n<g clip-path=\"url(#" + clip + ")\">\n";
  for (size_t i = 0; i < rows.size(); ++i) {
    const double y = kAxisHeight + kLaneHeight * static_cast<double>(i);
    for (const Bar& b : rows[i].bars) {
      // A mark of no length would be invisible, so nothing is drawn narrower than two pixels. The
      // script keeps the same minimum.
      const double width = std::max(2.0, x(b.end) - x(b.start));
      s += "<rect class=\"m " + b.kind + "\" data-t=\"" + num(b.start) + "\" data-e=\"" + num(b.end) +
           "\" x=\"" + px(x(b.start)) + "\" y=\"" + px(y + 3) + "\" width=\"" + px(width) + "\" height=\"" +
           px(kLaneHeight - 6) + "\"><title>" + markup_escaped(b.title) + "</title></rect>";
      if (!b.label.empty()) {
        s += "<text class=\"m label\" data-t=\"" + num(b.start) + "\" data-e=\"" + num(b.end) + "\" x=\"" +
             px(x(b.start) + 3) + "\" y=\"" + px(y + 13) + "\">" + markup_escaped(b.label) + "<title>" +
             markup_escaped(b.title) + "</title></text>";
      }
      // Drops a line from the failure to the bottom of the chart, so that one can read off what
      // else was going on at that moment.
      if (rows[i].kind == "failure") {
        s += "<line class=\"m failline\" data-t=\"" + num(b.start) + "\" x1=\"" + px(x(b.start) + 1) +
             "\" x2=\"" + px(x(b.start) + 1) + "\" y1=\"" + px(y + kLaneHeight) + "\" y2=\"" + px(height) +
             "\"/>";
      }
      s += "\n";
    }
  }
  s += "</g>\n</svg>\n";
  return s;
}

// The class names must match the kinds given to the bars and the words of status_of. A passed
// section has no rule of its own and keeps the default green badge.
const char* kStyle = R"(body{font:13px sans-serif;margin:16px;color:#222;background:#fff}
h1{font-size:18px}h2{font-size:15px;margin:22px 0 4px}
.help{color:#555;margin:4px 0 8px}
svg.run{display:block;border:1px solid #ccc;user-select:none;cursor:grab}
svg text{font:11px sans-serif;fill:#222}
.bg{fill:#fff}.bg.odd{fill:#f4f5f7}
.axis line{stroke:#ddd;stroke-width:1}.axis text{fill:#666;font-size:10px}
.m.scene{fill:#9ecae1;stroke:#4a89b5}.m.launch{fill:#08306b}
.m.object{fill:#74c476}.m.cut{fill:#9e9ac8;stroke:#fff;stroke-width:1}
.m.log{fill:#969696}.m.log.error{fill:#e6550d}
.m.event{fill:#3182bd}.m.store{fill:#8c6d31}
.m.timescale{fill:#eee}.m.timescale.changed{fill:#fdae6b}
.m.command{fill:#444}.m.platform{fill:#bcbddc}
.m.failure{fill:#c00}.m.failline{stroke:#c00;stroke-width:1;stroke-dasharray:3 2}
text.m.label{font-size:10px;pointer-events:none}
.failures li{color:#a00;font-family:monospace}
.ok{color:#2a7}
p.summary{font-size:15px;font-weight:bold}.summary.good{color:#2a7}.summary.bad{color:#c00}
ul.summary li{font-family:monospace}ul.summary a{color:#a00}
h2 .status{font-size:12px;padding:1px 6px;border-radius:3px;color:#fff;background:#2a7}
section.failed h2,section.error h2,section.refused h2{color:#c00}
section.failed .status,section.error .status,section.refused .status{background:#c00}
.refusal{color:#c00;font-weight:bold}
)";

// Zoom with the wheel (about the pointer), pan by dragging, back to the whole run with a double
// click; every mark and the axis are placed again from their times.
const char* kScript = R"(
(function () {
  const L = 230, W = 1100;
  function nice(span) {
    const raw = span / 10, p = Math.pow(10, Math.floor(Math.log10(raw)));
    for (const f of [1, 2, 5]) if (f * p >= raw) return f * p;
    return 10 * p;
  }
  document.querySelectorAll('svg.run').forEach(function (svg) {
    const end = parseFloat(svg.dataset.end), step = parseFloat(svg.dataset.step);
    const minSpan = Math.max(step * 2, 0.001);
    const marks = Array.from(svg.querySelectorAll('.m'));
    const axis = svg.querySelector('.axis'), H = svg.height.baseVal.value;
    // A label is written where it fits: within its bar, or up to the next label of its lane.
    const labels = marks.filter(m => m.tagName === 'text');
    labels.forEach(function (m, i) {
      const next = labels.slice(i + 1).find(n => n.getAttribute('y') === m.getAttribute('y'));
      m.limit = next ? parseFloat(next.dataset.t) : Infinity;
      m.width = m.getComputedTextLength();
    });
    const readout = document.getElementById('view-' + svg.id);
    let t0 = 0, t1 = end;
    const X = t => L + (t - t0) / (t1 - t0) * W;
    function draw() {
      for (const m of marks) {
        const t = parseFloat(m.dataset.t);
        if (m.tagName === 'rect') {
          const e = parseFloat(m.dataset.e);
          m.setAttribute('x', X(t));
          m.setAttribute('width', Math.max(2, X(e) - X(t)));
        } else if (m.tagName === 'line') {
          m.setAttribute('x1', X(t) + 1); m.setAttribute('x2', X(t) + 1);
        } else {
          // A bar that began before the view keeps its label at the view's left edge.
          const e = parseFloat(m.dataset.e), from = Math.max(X(t), L);
          const until = e > t ? X(e) : Math.min(X(m.limit), L + W);
          m.setAttribute('x', from + 3);
          m.style.display = until - from >= m.width + 5 ? '' : 'none';
        }
      }
      const s = nice(t1 - t0), digits = Math.max(0, -Math.floor(Math.log10(s)));
      let html = '';
      for (let t = Math.ceil(t0 / s) * s; X(t) <= L + W - 30; t += s) {
        const x = X(t).toFixed(1);
        html += '<line x1="' + x + '" x2="' + x + '" y1="18" y2="' + H + '"/><text x="' + (X(t) + 2).toFixed(1) +
                '" y="15">' + t.toFixed(digits) + ' s</text>';
      }
      axis.innerHTML = html;
      if (readout) readout.textContent = 'showing ' + t0.toFixed(3) + ' s to ' + t1.toFixed(3) + ' s (about ' +
          Math.round((t1 - t0) / step) + ' frames)';
    }
    svg.addEventListener('wheel', function (ev) {
      ev.preventDefault();
      const r = svg.getBoundingClientRect(), px = ev.clientX - r.left;
      if (px < L) return;
      const at = t0 + (px - L) / W * (t1 - t0);
      const f = ev.deltaY < 0 ? 0.8 : 1.25;
      let span = Math.min(end, Math.max(minSpan, (t1 - t0) * f));
      t0 = Math.max(0, at - (at - t0) * span / (t1 - t0));
      t1 = Math.min(end, t0 + span); t0 = Math.max(0, t1 - span);
      draw();
    }, {passive: false});
    let drag = null;
    svg.addEventListener('mousedown', ev => { drag = {x: ev.clientX, t0: t0, t1: t1}; });
    window.addEventListener('mouseup', () => { drag = null; });
    svg.addEventListener('mousemove', function (ev) {
      if (!drag) return;
      const dt = (ev.clientX - drag.x) / W * (drag.t1 - drag.t0), span = drag.t1 - drag.t0;
      t0 = Math.min(Math.max(0, drag.t0 - dt), end - span); t1 = t0 + span;
      draw();
    });
    svg.addEventListener('dblclick', () => { t0 = 0; t1 = end; draw(); });
    // A view to link to: page.html#run0=12.3,12.4 shows run 0 from 12.3 s to 12.4 s.
    const view = new RegExp('[#&]' + svg.id + '=([0-9.]+),([0-9.]+)').exec(location.hash);
    if (view) {
      t0 = Math.max(0, parseFloat(view[1]));
      t1 = Math.min(end, Math.max(t0 + minSpan, parseFloat(view[2])));
    }
    draw();
  });
})();
)";

}  // namespace

namespace {

// How a run ended, as its heading says it.
const char* status_of(const RunResult& r) {
  // The order decides when several hold: a run with both an error and failed expectations is
  // reported as an error. The word serves as the CSS class of the section too.
  if (r.refused) return "refused";
  if (r.error) return "error";
  if (r.failed > 0) return "failed";
  return "passed";
}

// Used for both the links in the summary and the ids of the findings, so that the two agree: the
// third finding of the first run is run0-finding2.
std::string anchor(size_t run, size_t finding) {
  return "run" + std::to_string(run) + "-finding" + std::to_string(finding);
}

// Where a finding was marked on the run's timeline: "12.300 s, frame 738: ", or nothing for one
// found before anything ran (a malformed line, a file that cannot be read).
const Mark* mark_of(const Timeline& t, const Finding& f) {
  // Matched by text alone, so the mark has to carry the finding's message unchanged. The pointer
  // leads into the timeline, and null means that the finding is listed without a time.
  for (const Mark& m : t.marks) {
    if (m.lane == Lane::failure && m.line == f.message) return &m;
  }
  return nullptr;
}

}  // namespace

// Builds the page in one string: a verdict over all runs, links to the findings of those that did
// not pass, then a section per run. The script comes last, so the drawings it looks up are already
// in the document when it runs.
std::string report_html(const std::vector<RunResult>& runs) {
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>drive run report</title>\n";
  page += std::string("<style>") + kStyle + "</style></head><body>\n<h1>drive run report</h1>\n";
  size_t passed = 0;
  for (const RunResult& r : runs) passed += r.exit_code() == 0;
  const size_t failed = runs.size() - passed;
  page += "<p class=\"summary " + std::string(failed ? "bad" : "good") + "\">" + std::to_string(runs.size()) +
          (runs.size() == 1 ? " script" : " scripts") + ": " + std::to_string(passed) + " passed, " +
          std::to_string(failed) + " failed</p>\n";
  if (failed) {
    page += "<ul class=\"summary\">\n";
    for (size_t i = 0; i < runs.size(); ++i) {
      const RunResult& r = runs[i];
      // The same test decides further down whether a run's findings are listed, so every link made
      // here has a target.
      if (r.exit_code() == 0) continue;
      page += "<li><a href=\"#run" + std::to_string(i) + "-head\">" + markup_escaped(r.file) + "</a> " +
              status_of(r) + "<ul>\n";
      for (size_t j = 0; j < r.findings.size(); ++j) {
        page +=
            "<li><a href=\"#" + anchor(i, j) + "\">" + markup_escaped(r.findings[j].message) + "</a></li>\n";
      }
      page += "</ul></li>\n";
    }
    page += "</ul>\n";
  }
  page +=
      "<p class=\"help\">One timeline per script on its game-time axis (seconds and frames go on across "
      "launches). Hover a mark for its trace line; the wheel zooms about the pointer (down to a frame), "
      "dragging pans, a double click shows the whole run again, and page.html#run0=12.3,12.4 opens run 0 "
      "from 12.3 s to 12.4 s.</p>\n";
  for (size_t i = 0; i < runs.size(); ++i) {
    const RunResult& r = runs[i];
    const Timeline& t = r.timeline;
    const std::string status = status_of(r);
    page += "<section class=\"script " + status + "\"><h2 id=\"run" + std::to_string(i) + "-head\">" +
            markup_escaped(t.title.empty() ? r.file : t.title) + " <span class=\"status\">" + status +
            "</span></h2>\n";
    char summary[200];
    std::snprintf(summary, sizeof summary,
                  "%.3f s of game time, %zu marks; %d expectations held, %d failed, %d errors", t.end,
                  t.marks.size(), r.passed, r.failed,
                  static_cast<int>(std::count_if(r.findings.begin(), r.findings.end(),
                                                 [](const Finding& f) { return f.error; })));
    // The span stays empty here; the script finds it by its id and writes the range in view into
    // it. A refused run has no drawing, so its span is not filled.
    page += "<p class=\"help\">" + std::string(summary) + " &middot; <span id=\"view-run" +
            std::to_string(i) + "\"></span></p>\n";
    if (r.refused) {
      page += "<p class=\"refusal\">the script was refused for its malformed lines: nothing of it ran</p>\n";
    } else {
      std::string svg = svg_of(t, i);
      // Position 4 is just behind "<svg", so svg_of has to go on starting with exactly those
      // characters. The script uses this id to find the readout and to read a view such as
      // run0=12.3,12.4 from the address.
      svg.insert(4, " id=\"run" + std::to_string(i) + "\"");
      page += svg;
    }
    if (r.exit_code() == 0) {
      page += "<p class=\"ok\">every expectation held</p>\n";
    } else {
      page += "<ul class=\"failures\">\n";
      for (size_t j = 0; j < r.findings.size(); ++j) {
        const Finding& f = r.findings[j];
        std::string at, time;
        if (const Mark* m = mark_of(t, f)) {
          char text[64];
          std::snprintf(text, sizeof text, "%.3f s, frame %llu: ", m->time,
                        static_cast<unsigned long long>(m->frame));
          at = text;
          time = " data-t=\"" + num(m->time) + "\"";
        }
        page += "<li id=\"" + anchor(i, j) + "\"" + time + ">" + at + markup_escaped(f.message) + "</li>\n";
      }
      page += "</ul>\n";
    }
    page += "</section>\n";
  }
  page += std::string("<script>") + kScript + "</script>\n</body></html>\n";
  return page;
}

bool write_report(const std::string& file, const std::vector<RunResult>& runs, std::string& why) {
  if (write_file(file, report_html(runs), why)) return true;
  why = "cannot write the report: " + why;
  return false;
}

// Creates the file or empties an existing one, and gives the system's reason on failure. It is
// closed on every path on which it was opened.
bool write_file(const std::string& file, const std::string& text, std::string& why) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  bool written = fd >= 0 && platform::write_all(fd, text);
  // Read before the close below, which could replace errno with a reason of its own.
  if (!written) why = std::strerror(errno);
  // Some write errors come to light only at the close, so its result counts as well. The test of
  // written stands last on purpose: placed before the close it would leave the descriptor open
  // after a failed write, and here it keeps the first reason from being overwritten.
  if (fd >= 0 && ::close(fd) != 0 && written) {
    why = std::strerror(errno);
    written = false;
  }
  return written;
}

}  // namespace app
