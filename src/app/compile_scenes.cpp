// Compiles the scene files that ship with drive into a source file that hands them to the program
// (session::ship_scenes) in their compiled form, so that a run which finds a file unchanged neither
// parses nor checks it. A file with faults is left out: the program reads it and reports them.
//   compile_scenes SCENES_DIRECTORY OUTPUT.cpp
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "session/scene_library.h"

namespace fs = std::filesystem;

namespace {

// The bytes as a C++ string literal: printable letters as they are, the rest as octal escapes of
// three digits (so that a digit after one is not taken into it).
std::string literal(const std::string& bytes) {
  std::string out = "\"";
  size_t line = 0;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?') {
      out += static_cast<char>(c);
      ++line;
    } else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\%03o", c);
      out += escape;
      line += 4;
    }
    if (line >= 100) {
      out += "\"\n    \"";
      line = 0;
    }
  }
  return out + "\"";
}

// The text's hash (session::text_hash) as a literal.
std::string hash_literal(const std::string& bytes) {
  char hash[24];
  std::snprintf(hash, sizeof hash, "0x%016llxu", static_cast<unsigned long long>(session::text_hash(bytes)));
  return hash;
}

// A float as a literal that reads back as the same float.
std::string float_literal(float f) {
  char text[48];
  std::snprintf(text, sizeof text, "%af", static_cast<double>(f));
  return text;
}

// The shipped materials (session::ship_materials) as read from `file`: nothing when there is no such
// file or it has faults, so that the program reads it and reports them.
std::string materials(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  const std::string bytes = text.str();
  const session::SceneLibrary::AuthoredMaterials read = session::SceneLibrary::materials_from(bytes);
  if (!read.faults.empty()) return {};
  std::string entries;
  for (const auto& m : read.entries) {
    if (m.offset && (!std::isfinite(m.offset->x) || !std::isfinite(m.offset->y))) return {};
    entries +=
        "    session::ShippedMaterial{" + literal(m.name) + ", " +
        (m.main_texture ? literal(*m.main_texture) : "nullptr") + ", " +
        (m.offset ? "platform::Vec2{" + float_literal(m.offset->x) + ", " + float_literal(m.offset->y) + "}"
                  : "std::nullopt") +
        "},\n";
  }
  return "\nconstexpr char materials_text[] =\n    " + literal(bytes) + ";\n" +
         "constexpr std::array<session::ShippedMaterial, " + std::to_string(read.entries.size()) +
         "> material_entries{{\n" + entries + "}};\n" +
         "constexpr session::ShippedMaterials materials{{materials_text, sizeof materials_text - 1}, " +
         hash_literal(bytes) + ", material_entries};\n" +
         "const bool given_materials = (session::ship_materials(&materials), true);\n";
}

struct File {
  std::string label;  // relative to the directory
  fs::path path;
  bool is_template;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: compile_scenes SCENES_DIRECTORY OUTPUT.cpp\n");
    return 2;
  }
  const fs::path directory = argv[1];
  std::vector<File> files;
  for (const auto& [sub, is_template] : {std::pair{"", false}, std::pair{"templates", true}}) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(directory / sub, ec)) {
      if (entry.path().extension() != ".json" || !entry.is_regular_file()) continue;
      const std::string name = entry.path().filename().string();
      files.push_back({is_template ? "templates/" + name : name, entry.path(), is_template});
    }
  }
  std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.label < b.label; });

  std::string source =
      "// Written by compile_scenes from the scene files drive ships with; do not edit.\n"
      "#include <array>\n\n#include \"session/scene_library.h\"\n\nnamespace {\n\n";
  std::string table;
  int shipped = 0;
  for (const File& f : files) {
    std::ifstream in(f.path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string bytes = text.str();
    const auto scene = session::SceneLibrary::compile(bytes, f.label, f.is_template);
    if (!session::SceneLibrary::faults(*scene).empty()) continue;
    const std::string compiled = session::SceneLibrary::serialize(*scene);
    const auto back = session::SceneLibrary::deserialize(compiled, f.label, f.is_template);
    if (!back || !session::SceneLibrary::same(*back, *scene)) {
      std::fprintf(stderr, "compile_scenes: %s does not read back as it was compiled\n", f.label.c_str());
      return 1;
    }
    const std::string n = std::to_string(shipped++);
    source += "constexpr char text" + n + "[] =\n    " + literal(bytes) + ";\n";
    source += "constexpr char form" + n + "[] =\n    " + literal(compiled) + ";\n\n";
    table += "    session::ShippedScene{\"" + f.label + "\", {text" + n + ", sizeof text" + n +
             " - 1}, {form" + n + ", sizeof form" + n + " - 1}, " + hash_literal(bytes) + "},\n";
  }
  source += "constexpr std::array<session::ShippedScene, " + std::to_string(shipped) + "> scenes{\n" + table +
            "};\n\nconst bool given = (session::ship_scenes(scenes), true);\n";
  source += materials(directory / "assets" / "materials.json") + "\n}  // namespace\n";

  // Written only when it changes, so that nothing is rebuilt for an unchanged file.
  const fs::path output = argv[2];
  std::ifstream old(output, std::ios::binary);
  std::ostringstream was;
  was << old.rdbuf();
  if (was.str() == source) return 0;
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out << source;
  return out ? 0 : 1;
}
