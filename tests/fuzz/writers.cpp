// The report page and the JUnit file of hostile runs, parsed again by real parsers: gumbo, an HTML5
// parser that reports every parse error, for the page; libxml2 for the JUnit file.

#include "fuzz/writers.h"

#include <gumbo.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "app/report.h"
#include "app/runner.h"
#include "fuzz/markup_text.h"
#include "fuzz/support.h"
#include "fuzz/targets.h"

namespace fuzz {

using script::Finding;
using script::RunResult;
using session::Lane;
using session::Mark;

// The input is cut into records at 0x1e bytes. The low three bits of a record's first byte choose
// what it makes, the higher bits are its options, and the rest is its text. Records act on the
// last run made, so their order matters. Empty input gives no runs.
std::vector<RunResult> runs_of(std::span<const uint8_t> bytes, size_t most_runs) {
  // One budget of 16384 bytes for the text of all records together, copies included, so that a
  // short input cannot ask for an endless page.
  constexpr size_t kMostText = size_t{1} << 14;
  static constexpr double kSteps[] = {1 / 60.0, 1 / 30.0, 0.001, 1};
  std::vector<RunResult> runs;
  std::vector<double> clocks;  // each run's time so far
  // The run that records act on. It makes a first one when a record comes before any run was
  // opened. The reference points into `runs` and holds only until the next run is added, so the
  // cases below fetch it anew.
  auto run = [&]() -> RunResult& {
    if (runs.empty()) {
      runs.emplace_back().file = "fuzz.play";
      clocks.push_back(0);
    }
    return runs.back();
  };
  size_t text_left = kMostText, copies = 1;
  const std::string_view input(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  bool full = false;  // the runs made are all there may be: the rest is left out
  for (size_t at = 0; at < input.size() && !full;) {
    // After the last separator `find` gives npos, which `min` turns into the input's end; `at`
    // then lies past the end and the loop stops.
    const size_t end = std::min(input.find('\x1e', at), input.size());
    const std::string_view record = input.substr(at, end - at);
    at = end + 1;
    if (record.empty()) continue;
    const auto kind = static_cast<uint8_t>(record[0]);
    const std::string_view body = record.substr(1);
    std::string text;
    // Only whole copies are made. With 100 bytes left, a body of 30 and 8 copies asked for, 3 are
    // made and 10 bytes stay. When the body no longer fits at all, the record still acts, with an
    // empty text. The test for an empty body also keeps the division from being by zero.
    const size_t made = body.empty() ? 0 : std::min(copies, text_left / body.size());
    for (size_t i = 0; i < made; ++i) text += body;
    text_left -= text.size();
    // A repeat count serves just the next record that is not empty. It is reset before the switch
    // so that case 5 can set it anew; two counts in a row do not multiply.
    copies = 1;
    switch (kind % 8) {
      case 0: {
        // This `break` leaves only the switch; `full` is what ends the loop. Later records must
        // not go on, or they would be added to the last run instead of the one that was left out.
        if (runs.size() == most_runs) {
          full = true;
          break;
        }
        RunResult& r = runs.emplace_back();
        clocks.push_back(0);
        r.file = std::move(text);
        // For example, 0x68 opens a refused run with 3 passed: its low three bits are 0, 0x08 is
        // set, 0x10 is clear, and 0x68 >> 5 is 3.
        r.refused = kind & 0x08;
        r.error = kind & 0x10;
        r.passed = kind >> 5;
        break;
      }
      case 1:
        run().timeline.title = std::move(text);
        break;
      case 2: {
        RunResult& r = run();
        const bool error = kind & 0x08;
        // With 0x10 the finding also stands on the timeline as a mark at the current time: 0x12
        // gives a failure with its mark, 0x1a an error with its mark. The text is copied here
        // because the finding takes it below.
        if (kind & 0x10) {
          Mark m;
          m.lane = Lane::failure;
          m.time = clocks.back();
          // Counted with the step in force now. Time never goes back, but frames may when the step
          // has grown: 0.1 s at a step of 0.001 is about frame 100, and one step of 1 s later it
          // is frame 1.
          m.frame = static_cast<uint64_t>(m.time / r.timeline.step);
          m.line = text;
          m.error = error;
          r.timeline.marks.push_back(std::move(m));
        }
        // Findings are numbered from 1 within their run.
        r.findings.push_back({static_cast<int>(r.findings.size()) + 1, std::move(text), error});
        break;
      }
      case 4: {
        RunResult& r = run();
        // Bits 3 and 4 choose the step, and the first byte of the text says how many steps pass,
        // one if there is no text. So 0x04 followed by a byte of 60 moves the clock on by 60 steps
        // of 1/60, one second.
        r.timeline.step = kSteps[(kind >> 3) % 4];
        clocks.back() += (text.empty() ? 1 : static_cast<uint8_t>(text[0])) * r.timeline.step;
        break;
      }
      case 5:
        // From 1 to 16384 copies, the largest count being the whole text budget for a one-byte
        // body. 0x55 gives 0x55 >> 3 = 10, so 1024 copies. Text in this record itself is dropped,
        // though it has been taken from the budget.
        copies = size_t{1} << ((kind >> 3) % 15);
        break;
      default: {
        RunResult& r = run();
        Mark m;
        // Kinds 3, 6 and 7 all come here. Bits 3 to 6 give the lane's number, wrapped to 0 to 9,
        // and the top bit marks an error: 0xe3 gives 12 % 10 = 2, with the error set.
        m.lane = static_cast<Lane>(((kind >> 3) & 0x0F) % 10);
        m.time = clocks.back();
        m.frame = static_cast<uint64_t>(m.time / r.timeline.step);
        // The text up to the first 0x1f is the trace line and what follows is the object's name.
        // Without that byte it is all line and the name stays as it was.
        const size_t split = text.find('\x1f');
        m.line = text.substr(0, split);
        if (split != std::string::npos) m.name = text.substr(split + 1);
        m.shown = m.error = kind & 0x80;
        r.timeline.marks.push_back(std::move(m));
        break;
      }
    }
  }
  // The totals are worked out once all records are read, so that they agree with the findings
  // whatever order these came in. An error finding makes the whole run an error; the others count
  // as failures.
  for (size_t i = 0; i < runs.size(); ++i) {
    RunResult& r = runs[i];
    for (const Finding& f : r.findings) {
      if (f.error) {
        r.error = true;
      } else {
        ++r.failed;
      }
    }
    // A refused run is an error too, which is why `status_of` must ask about `refused` first.
    r.error = r.error || r.refused;
    r.seconds = 0.25;
    // Marks took their time from this same clock, which only moves forward, so none lies past the
    // end.
    r.timeline.end = clocks[i];
  }
  return runs;
}

namespace {

// Keeps a failure message readable. The cut is made by bytes and may split a UTF-8 sequence, which
// matters little as the result is only printed.
std::string excerpt(std::string_view text) {
  constexpr size_t kShown = 200;
  return "\"" + std::string(text.substr(0, kShown)) + (text.size() > kShown ? "\"..." : "\"");
}

// `got` is what the parser gave back and `expected` has already been through `read_back`. `fail`
// does not return, so the callers go on only when both are equal.
void expect_same(std::string_view what, const std::string& got, const std::string& expected) {
  if (got != expected)
    fail(std::string(what) + " reads back as " + excerpt(got) + ", not " + excerpt(expected));
}

// ---- The page, as an HTML5 parser reads it.

// Gumbo allocates for every token, attribute and text it reads and gives each back alone: from the
// blocks of this arena instead, all taken back at once when the next page is parsed (one page is
// checked at a time). The blocks stay for the pages after it.
class Arena {
 public:
  // Gumbo takes plain function pointers and hands back `userdata` as the first argument, which is
  // the arena here.
  static void* allocate(void* self, size_t size) { return static_cast<Arena*>(self)->take(size); }
  static void deallocate(void*, void*) {}
  // Only rewinds: the next allocations overwrite the same bytes, so nothing of an earlier page may
  // be used after this.
  void clear() { current_ = used_ = 0; }

 private:
  static constexpr size_t kBlock = size_t{1} << 20;
  struct Block {
    std::unique_ptr<char[]> bytes;
    size_t size;
  };

  // Hands out the next bytes of the current block, rounding sizes up to a multiple of 16: 20 bytes
  // take 32.
  void* take(size_t size) {
    // As malloc aligns (new[] gives blocks aligned so).
    size = (size + 15) & ~size_t{15};
    // Moves on to the first block with room enough. What is left over in the blocks passed by
    // stays unused until `clear`.
    while (current_ < blocks_.size() && used_ + size > blocks_[current_].size) {
      ++current_;
      used_ = 0;
    }
    if (current_ == blocks_.size()) {
      // A request larger than 1 MiB gets a block of its own size. Growing the vector moves only
      // the owning pointers, not the bytes, so addresses handed out before stay valid.
      const size_t block = std::max(size, kBlock);
      blocks_.push_back({std::make_unique_for_overwrite<char[]>(block), block});
    }
    void* at = blocks_[current_].bytes.get() + used_;
    used_ += size;
    return at;
  }

  std::vector<Block> blocks_;
  size_t current_ = 0, used_ = 0;
};

// The tag's name in lower case. For a tag gumbo has no number for, the name is cut from the source
// text, into which `original_tag` points, so the page's HTML must still be alive here.
std::string tag_of(const GumboNode* n) {
  const GumboElement& e = n->v.element;
  if (e.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(e.tag);
  GumboStringPiece piece = e.original_tag;
  gumbo_tag_from_original_text(&piece);
  std::string name(piece.data, piece.length);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

const char* attribute_or_null(const GumboNode* n, const char* name) {
  const GumboAttribute* a = gumbo_get_attribute(&n->v.element.attributes, name);
  return a ? a->value : nullptr;
}

// An attribute that is absent and one that is empty both give an empty text; use
// `attribute_or_null` where the difference matters.
std::string attribute(const GumboNode* n, const char* name) {
  const char* value = attribute_or_null(n, name);
  return value ? value : "";
}

// The texts directly inside the element (not those of the elements within).
std::string own_text(const GumboNode* n) {
  // Gumbo has already decoded character references. For `<h2>name <span>passed</span></h2>` the
  // result is "name ", with the space, as `check_page` expects of its headings.
  std::string text;
  const GumboVector& children = n->v.element.children;
  for (unsigned i = 0; i < children.length; ++i) {
    const auto* c = static_cast<const GumboNode*>(children.data[i]);
    if (c->type == GUMBO_NODE_TEXT || c->type == GUMBO_NODE_WHITESPACE || c->type == GUMBO_NODE_CDATA)
      text += c->v.text.text;
  }
  return text;
}

const char* status_of(const RunResult& r) {
  return r.refused ? "refused" : r.error ? "error" : r.failed > 0 ? "failed" : "passed";
}

// The lanes whose marks are ticks, each a bar with its trace line, by the bars' class.
const std::pair<Lane, const char*> kTickLanes[] = {{Lane::failure, "failure"}, {Lane::log, "log"},
                                                   {Lane::event, "event"},     {Lane::store, "store"},
                                                   {Lane::command, "command"}, {Lane::platform, "platform"}};

// A page parsed by gumbo, held to what every page must be. Its elements are listed once, in
// document order, each with its tag, its class and where the elements within it end, so that a
// question about the elements within one is a scan of a range of the list.
class Page {
 public:
  struct Element {
    const GumboNode* node;
    std::string tag, cls;
    // If html, head, title and body are elements 0 to 3, then head ends at 3 and html at 4.
    size_t end;  // past the last element within it
  };

  // Stops at the first rule the page breaks, so a Page that has been constructed satisfies them
  // all. What is compared with particular runs is left to `check_page`.
  explicit Page(const std::string& html) {
    // Shared by all pages: constructing a second Page makes the nodes of the first invalid.
    static Arena arena;
    arena.clear();
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = &Arena::allocate;
    options.deallocator = &Arena::deallocate;
    options.userdata = &arena;
    // The arena takes back what gumbo allocated, as a whole: the output is not destroyed node by node.
    output_ = gumbo_parse_with_options(&options, html.data(), html.size());
    if (output_->errors.length > 0) {
      // For a look at a failing input: the page as written.
      if (const char* keep = std::getenv("DRIVE_FUZZ_PAGE")) std::ofstream(keep, std::ios::binary) << html;
      fail("the page has " + std::to_string(output_->errors.length) + " HTML parse errors");
    }
    // The root becomes element 0, so `within(0, ...)` searches the whole page.
    list(output_->root);
    // Nothing of a text became markup: only the page's own elements, and its one script and style.
    static const std::set<std::string> kElements = {
        "html", "head", "meta",    "title", "style",    "body", "h1", "h2",   "p",    "span", "ul",
        "li",   "a",    "section", "svg",   "clippath", "defs", "g",  "rect", "text", "line", "script"};
    for (size_t i = 0; i < elements_.size(); ++i) {
      const Element& e = elements_[i];
      if (!kElements.count(e.tag)) fail("the page has an element <" + e.tag + ">");
      // `emplace` reports false when the id is there already. Uniqueness matters because links and
      // findings are looked up by id.
      if (const char* id = attribute_or_null(e.node, "id"); id && !by_id_.emplace(id, i).second)
        fail("the id " + excerpt(id) + " is given twice");
      if (e.tag == "a") links_[attribute(e.node, "href")] = own_text(e.node);
    }
    // Checked only after the loop above, because the summary at the top links to ids that come
    // further down.
    for (const auto& [href, text] : links_) {
      if (!href.starts_with("#") || !by_id_.count(href.substr(1)))
        fail("the link " + excerpt(href) + " leads nowhere");
    }
    // The count catches a script that came in through a text; the search for a known piece of code
    // catches one that took the place of the page's own.
    const std::vector<size_t> scripts = within(0, "script");
    if (scripts.size() != 1 ||
        own_text(node(scripts[0])).find("document.querySelectorAll('svg.run')") == std::string::npos)
      fail("the page's script is not its own");
    if (within(0, "style").size() != 1) fail("the page's style is not its own");
  }
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;

  const Element& element(size_t i) const { return elements_[i]; }
  const GumboNode* node(size_t i) const { return elements_[i].node; }
  // The elements within element `i` and `i` itself of the tag (and class, where one is given), in
  // document order.
  std::vector<size_t> within(size_t i, std::string_view tag, std::string_view cls = {}) const {
    std::vector<size_t> out;
    // The range starts at `i`, so the element itself can match. The class is compared as a whole:
    // "m log" does not find "m log error".
    for (size_t j = i; j < elements_[i].end; ++j) {
      if (elements_[j].tag == tag && (cls.empty() || elements_[j].cls == cls)) out.push_back(j);
    }
    return out;
  }
  // The text of each link, by its target.
  const std::map<std::string, std::string>& links() const { return links_; }
  // The element of the id, or none.
  std::optional<size_t> with_id(const std::string& id) const {
    const auto it = by_id_.find(id);
    return it == by_id_.end() ? std::nullopt : std::optional<size_t>(it->second);
  }

 private:
  void list(const GumboNode* n) {
    if (n->type != GUMBO_NODE_ELEMENT && n->type != GUMBO_NODE_TEMPLATE) return;
    const size_t at = elements_.size();
    // Entered before its children, which gives document order. The end is filled in by index
    // afterwards, since the recursion may grow the vector and would leave a reference dangling.
    elements_.push_back({n, tag_of(n), attribute(n, "class"), 0});
    const GumboVector& children = n->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) list(static_cast<const GumboNode*>(children.data[i]));
    elements_[at].end = elements_.size();
  }

  GumboOutput* output_ = nullptr;
  std::vector<Element> elements_;
  std::map<std::string, std::string> links_;
  std::map<std::string, size_t> by_id_;
};

// Lanes come first, because whether objects were folded together decides what can be asked of the
// object marks. Ticks are then matched both ways, so neither a missing nor an extra one passes.
void check_timeline(const Page& page, size_t svg, const RunResult& r) {
  // Each lane's label is its name, or the name cut short and marked so, and its title the name.
  std::set<std::string> lanes;
  bool folded = false;
  for (const size_t lane : page.within(svg, "g", "lane")) {
    const std::string name = attribute(page.node(lane), "data-lane");
    lanes.insert(name);
    // A lane with these words stands for several objects at once, so objects can no longer be
    // expected to have a lane each.
    folded = folded || name.find(" objects shown under ") != std::string::npos;
    const std::vector<size_t> labels = page.within(lane, "text", "name");
    if (labels.size() != 1) fail("the lane " + excerpt(name) + " has no label");
    const std::string label = own_text(page.node(labels[0]));
    const std::vector<size_t> titles = page.within(labels[0], "title");
    if (titles.size() != 1 || own_text(page.node(titles[0])) != name)
      fail("the lane " + excerpt(name) + " is not named in its label's title");
    // The lane "#Player Camera" may be labelled "#Player…", as the part before the ellipsis begins
    // the name. An ellipsis alone is not accepted.
    const std::string_view more = "\u2026";
    if (label != name && !(label.size() > more.size() && label.ends_with(more) &&
                           name.starts_with(label.substr(0, label.size() - more.size())))) {
      fail("the lane " + excerpt(name) + " is labelled " + excerpt(label));
    }
  }
  for (const Mark& m : r.timeline.marks) {
    if (m.lane == Lane::object && !folded && !lanes.count(read_back("#" + m.name)))
      fail("the object " + excerpt(m.name) + " has no lane");
  }
  // The ticks of each lane, in order, with their trace lines.
  const std::vector<size_t> rects = page.within(svg, "rect");
  for (const auto& [lane, kind] : kTickLanes) {
    const std::string tick = std::string("m ") + kind;
    std::vector<size_t> bars;
    for (const size_t e : rects) {
      const std::string& cls = page.element(e).cls;
      // A whole-class match in one of two forms, so rectangles drawn for other purposes are not
      // counted.
      if (cls == tick || cls == tick + " error") bars.push_back(e);
    }
    // The nth mark of a lane belongs to its nth bar, so order is checked as well. Running out of
    // bars means a mark was lost; bars left over at the end mean one too many.
    size_t next = 0;
    for (const Mark& m : r.timeline.marks) {
      if (m.lane != lane) continue;
      if (next == bars.size()) fail(std::string("a mark of the ") + kind + " lane is missing");
      const size_t bar = bars[next++];
      const std::vector<size_t> titles = page.within(bar, "title");
      if (titles.size() != 1) fail(std::string("a mark of the ") + kind + " lane has no title");
      expect_same(std::string("a mark of the ") + kind + " lane", own_text(page.node(titles[0])),
                  read_back(m.line));
      if (page.element(bar).cls.ends_with(" error") != m.error)
        fail(std::string("a mark of the ") + kind + " lane is drawn as an error or not, against its mark");
    }
    if (next != bars.size()) fail(std::string("the ") + kind + " lane has more marks than the run");
  }
}

void check_page(const std::string& html, const std::vector<RunResult>& runs) {
  const Page page(html);
  // A copy, because `operator[]` below is not available on a const map.
  std::map<std::string, std::string> links = page.links();

  // The section at position i must be that of run i; its ids are all built from that number, such
  // as run0, run0-head and run0-finding0.
  const std::vector<size_t> sections = page.within(0, "section");
  if (sections.size() != runs.size())
    fail(std::to_string(sections.size()) + " sections for " + std::to_string(runs.size()) + " runs");
  for (size_t i = 0; i < runs.size(); ++i) {
    const RunResult& r = runs[i];
    const size_t section = sections[i];
    const std::string run = "run" + std::to_string(i);
    const std::string status = status_of(r);
    if (page.element(section).cls != "script " + status) fail(run + "'s section is not marked " + status);
    const std::vector<size_t> heads = page.within(section, "h2");
    if (heads.size() != 1 || attribute(page.node(heads[0]), "id") != run + "-head")
      fail(run + " has no heading");
    // The title stands in for the file name when there is one. The space at the end separates it
    // from the status, which sits in its own span and is not part of this text.
    expect_same(run + "'s heading", own_text(page.node(heads[0])),
                read_back(r.timeline.title.empty() ? r.file : r.timeline.title) + " ");
    const std::vector<size_t> says = page.within(heads[0], "span", "status");
    if (says.size() != 1 || own_text(page.node(says[0])) != status)
      fail(run + "'s heading does not say " + status);

    // A refused run must have no timeline and any other run must have one, so the two values have
    // to be equal.
    const std::vector<size_t> svgs = page.within(section, "svg");
    if (r.refused != svgs.empty())
      fail(run + (r.refused ? " was refused but has a timeline" : " has no timeline"));
    if (!svgs.empty()) {
      if (attribute(page.node(svgs[0]), "id") != run) fail(run + "'s timeline is not named " + run);
      check_timeline(page, svgs[0], r);
    }

    // A run with exit code 0 needs only its "ok" paragraph; the findings and summary links below
    // are asked of the others.
    if (r.exit_code() == 0) {
      if (page.within(section, "p", "ok").size() != 1) fail(run + " passed but does not say so");
      continue;
    }
    for (size_t j = 0; j < r.findings.size(); ++j) {
      const std::string id = run + "-finding" + std::to_string(j);
      const std::string message = read_back(r.findings[j].message);
      const std::optional<size_t> item = page.with_id(id);
      // The item must be a child of a list that is itself directly in this run's section, not in
      // another's.
      if (!item || page.element(*item).tag != "li" || page.node(*item)->parent->parent != page.node(section))
        fail(id + " is not listed in its section");
      // Only the ending is compared, since other text may stand before the message in the item.
      // The summary link further down must equal the message exactly.
      if (!own_text(page.node(*item)).ends_with(message))
        fail(id + " reads back as " + excerpt(own_text(page.node(*item))) + ", not ending with " +
             excerpt(message));
      // And in the summary at the top, linked to it.
      if (!links.count("#" + id)) fail(id + " is not linked from the summary");
      expect_same(id + " in the summary", links["#" + id], message);
    }
    if (!links.count("#" + run + "-head")) fail(run + " did not pass but is not linked from the summary");
    // The summary names the run by its file even where the heading shows a title.
    expect_same(run + "'s name in the summary", links["#" + run + "-head"], read_back(r.file));
  }
}

// ---- The JUnit file, as an XML parser reads it.

std::string xml_attribute(const xmlNode* n, const char* name) {
  // libxml2 returns a fresh copy with references decoded, which the caller must free.
  xmlChar* value = xmlGetProp(n, reinterpret_cast<const xmlChar*>(name));
  if (!value) fail(std::string("a <") + reinterpret_cast<const char*>(n->name) + "> has no " + name);
  std::string text(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

// Gathers the text of the node and all within it, unlike `own_text` for the page.
std::string xml_text(const xmlNode* n) {
  xmlChar* value = xmlNodeGetContent(n);
  std::string text(value ? reinterpret_cast<const char*>(value) : "");
  xmlFree(value);
  return text;
}

// Leaves out the whitespace and other nodes between the elements, so counts and positions do not
// depend on indentation.
std::vector<const xmlNode*> xml_children(const xmlNode* n) {
  std::vector<const xmlNode*> out;
  for (const xmlNode* c = n->children; c; c = c->next) {
    if (c->type == XML_ELEMENT_NODE) out.push_back(c);
  }
  return out;
}

bool named(const xmlNode* n, const char* name) {
  return std::string_view(reinterpret_cast<const char*>(n->name)) == name;
}

void check_junit(const std::string& xml, const std::vector<RunResult>& runs) {
  // The handler is global to libxml2, so a static sets it once, on the first call.
  static const bool quiet = [] {
    // The errors are read from the parser; libxml2 would also print them.
    xmlSetStructuredErrorFunc(nullptr, [](void*, xmlErrorPtr) {});
    return true;
  }();
  (void)quiet;
  struct Parsed {
    xmlParserCtxtPtr context = xmlNewParserCtxt();
    xmlDocPtr doc = nullptr;
    // Freeing the parser context does not free the document, so both are released here. A null
    // document is accepted.
    ~Parsed() {
      xmlFreeDoc(doc);
      xmlFreeParserCtxt(context);
    }
  } parsed;
  parsed.doc = xmlCtxtReadMemory(parsed.context, xml.data(), static_cast<int>(xml.size()), "junit.xml",
                                 nullptr, XML_PARSE_NONET);
  if (!parsed.doc || !parsed.context->wellFormed) {
    const xmlError* e = xmlCtxtGetLastError(parsed.context);
    fail("the JUnit file is not well-formed XML: line " + std::to_string(e ? e->line : 0) + ": " +
         (e && e->message ? e->message : "no reason"));
  }
  const xmlNode* root = xmlDocGetRootElement(parsed.doc);
  if (!root || !named(root, "testsuites")) fail("the JUnit file has no <testsuites>");
  if (xml_attribute(root, "tests") != std::to_string(runs.size())) fail("<testsuites> counts other tests");
  const std::vector<const xmlNode*> suites = xml_children(root);
  if (suites.size() != 1 || !named(suites[0], "testsuite")) fail("the JUnit file has not one <testsuite>");
  std::vector<const xmlNode*> cases;
  // Only test cases are paired with runs; other elements in the suite are passed over.
  for (const xmlNode* c : xml_children(suites[0])) {
    if (named(c, "testcase")) cases.push_back(c);
  }
  if (cases.size() != runs.size())
    fail(std::to_string(cases.size()) + " test cases for " + std::to_string(runs.size()) + " runs");
  for (size_t i = 0; i < runs.size(); ++i) {
    const RunResult& r = runs[i];
    const std::string file = read_back(r.file);
    expect_same("a test case's name", xml_attribute(cases[i], "name"), file);
    expect_same("a test case's file", xml_attribute(cases[i], "file"), file);
    // Findings are the only elements a test case may hold, one for each and in the same order.
    const std::vector<const xmlNode*> found = xml_children(cases[i]);
    if (found.size() != r.findings.size())
      fail(std::to_string(found.size()) + " failures and errors for " + std::to_string(r.findings.size()) +
           " findings");
    for (size_t j = 0; j < found.size(); ++j) {
      const Finding& f = r.findings[j];
      if (!named(found[j], f.error ? "error" : "failure"))
        fail("a finding is not an <error> or <failure> as it was");
      const std::string message = read_back(f.message);
      // XML reads a raw line break in an attribute as a space, so a message of several lines
      // matches only if its breaks were written as character references. The element's text has no
      // such rule, hence both are compared.
      expect_same("a finding's message", xml_attribute(found[j], "message"), message);
      expect_same("a finding's text", xml_text(found[j]), message);
    }
  }
}

}  // namespace

// For a page whose runs are not at hand: constructing the Page does all the checking.
void check_page_parses(const std::string& html) {
  const Page page(html);
}

int report(const uint8_t* data, size_t size) {
  // The page is written from the same runs it is then checked against, so a difference comes from
  // the writing or the reading back, not from the decoding of the input.
  const std::vector<RunResult> runs = runs_of({data, size}, kMostRunsOnAPage);
  check_page(app::report_html(runs), runs);
  return 0;
}

int junit(const uint8_t* data, size_t size) {
  const std::vector<RunResult> runs = runs_of({data, size}, kMostRunsInAJUnitFile);
  check_junit(app::junit_xml(runs), runs);
  return 0;
}

}  // namespace fuzz
