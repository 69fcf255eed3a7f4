#pragma once
// The picture of a run: one self-contained page (inline SVG and a small script for zoom, nothing
// fetched) with a timeline per run.

#include <string>
#include <vector>

#include "session/timeline.h"

namespace app {

std::string report_html(const std::vector<session::Timeline>& runs);
// Writes the page; false with the reason when the file cannot be written.
bool write_report(const std::string& file, const std::vector<session::Timeline>& runs, std::string& why);

}  // namespace app
