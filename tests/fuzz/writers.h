#pragma once
// The runs that the report and JUnit targets write, made of the fuzzer's bytes.
//
// The input is records separated by the byte 1E, each a kind byte and a text (what follows it):
//   kind % 8 == 0  a new run, the text its script's name: kind & 08 refused (its lines were
//                  malformed), & 10 an error, kind >> 5 the expectations that held
//   1              the run's title, as its timeline names it
//   2              a finding, the text its message: & 08 an error; & 10 marked on the timeline where
//                  it happened, as a run marks it
//   3, 6, 7        a mark of the trace: ((kind >> 3) & 0F) % 10 its lane; the text is the trace line, and
//                  after a byte 1F the name (the object, the scene or the time scale's value);
//                  kind & 80 is an object's "shown", or an error for the other lanes
//   4              the clock: the text's first byte is the frames gone by; (kind >> 3) % 4 picks the
//                  frame step of the run (1/60 s, 1/30 s, 1 ms, 1 s)
//   5              the next record's text, repeated 2 ^ ((kind >> 3) % 15) times (a huge text)
// Records before the first run's belong to a run named "fuzz.play". At most `most_runs` runs and
// 16 KiB of text are made; the rest is left out.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "script/script.h"

namespace fuzz {

std::vector<script::RunResult> runs_of(std::span<const uint8_t> bytes, size_t most_runs);

// The runs of a report page: each is a section with its timeline, some sixty SVG elements that the
// HTML parser takes about half a millisecond to read under the sanitizers, and past the tenth every
// run has ids of the forms the ones before it had. The JUnit file reads fast and takes them all.
constexpr size_t kMostRunsOnAPage = 12, kMostRunsInAJUnitFile = 64;

// What every report page must be, whatever its runs: HTML without one parse error, holding only the
// page's own elements, its one script and style, unique ids and links that lead to them.
void check_page_parses(const std::string& html);

}  // namespace fuzz
