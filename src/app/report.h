#pragma once
// The picture of a run: one self-contained page (inline SVG and a small script for zoom, nothing
// fetched) that opens with a summary of the scripts (how many passed and failed, a link to each
// failure) and holds a timeline per script.

#include <string>
#include <vector>

#include "script/script.h"

namespace app {

std::string report_html(const std::vector<script::RunResult>& runs);
// Writes the page; false with the reason when the file cannot be written.
bool write_report(const std::string& file, const std::vector<script::RunResult>& runs, std::string& why);
// Writes `text` as the whole of `file`; false with the system's reason ("Is a directory").
bool write_file(const std::string& file, const std::string& text, std::string& why);

}  // namespace app
