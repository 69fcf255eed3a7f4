#pragma once
// Scenes and packaged templates from JSON files (docs/scene-data.md).

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime.h"
#include "session/file_stamps.h"

namespace session {

struct CompiledScene;

// Where a program finds a folder of the game's shipped data (`scenes`, `assets`) by default: the
// installed share/drive/FOLDER next to the program's bin/, else `built_from` (that folder of the source
// tree it was built from).
std::filesystem::path default_data_directory(std::string_view folder,
                                             const std::filesystem::path& built_from);
inline std::filesystem::path default_scene_directory(const std::filesystem::path& built_from) {
  return default_data_directory("scenes", built_from);
}

// Scene files compiled when the program was built: a file whose text is, byte for byte, the text
// that was compiled is taken in that form, neither parsed nor checked again. The drive program's
// build compiles the shipped scenes/ into itself (src/app/compile_scenes.cpp).
struct ShippedScene {
  std::string_view file;      // as a fault names it: "game1.json", "templates/AdsController.json"
  std::string_view text;      // the file's text when it was compiled
  std::string_view compiled;  // SceneLibrary::serialize of that text's compiled form
  uint64_t hash = 0;          // text_hash(text)
};
// assets/materials.json as it was read when the program was built (one without faults), taken while
// the file holds `text`, as a shipped scene is.
struct ShippedMaterial {
  std::string_view name;
  const char* main_texture = nullptr;  // none when null
  std::optional<platform::Vec2> offset;
};
struct ShippedMaterials {
  std::string_view text;
  uint64_t hash = 0;  // text_hash(text)
  std::span<const ShippedMaterial> entries;
};
void ship_materials(const ShippedMaterials* materials);

// Makes `scenes` (which live as long as the program) the ones every library looks for. A file is
// compared with its text once: the comparison is kept in `stamps` (FileStamps) for the runs after,
// which take the file as shipped while its stamp stays the same. An empty path keeps no stamps;
// without one they are kept in FileStamps::default_file(), found when a file is first compared.
void ship_scenes(std::span<const ShippedScene> scenes);
void ship_scenes(std::span<const ShippedScene> scenes, std::filesystem::path stamps);

// Checked scene files by path, each with the modification time it was read at. One cache may serve
// several libraries of the same files, such as the fresh game of every script of one `drive run`.
class SceneCache {
 public:
  // The kept form of `file` if it has not changed since it was read, else null.
  std::shared_ptr<const CompiledScene> find(const std::filesystem::path& file,
                                            std::filesystem::file_time_type modified) const;
  void keep(const std::filesystem::path& file, std::filesystem::file_time_type modified,
            std::shared_ptr<const CompiledScene> scene);
  // The shipped scene whose text `file` was found to hold, if it has not changed since, else null.
  const ShippedScene* shipped(const std::filesystem::path& file,
                              std::filesystem::file_time_type modified) const;
  void keep_shipped(const std::filesystem::path& file, std::filesystem::file_time_type modified,
                    const ShippedScene* shipped);

 private:
  struct Entry {
    std::filesystem::file_time_type modified;
    std::shared_ptr<const CompiledScene> scene;  // null while only its text was compared
    const ShippedScene* shipped = nullptr;       // the shipped scene its text is
  };
  std::map<std::filesystem::path, Entry> entries_;
};

// The scene files of one directory: scenes/<name>.json and scenes/templates/<name>.json. A file is
// parsed and checked once and kept (in `cache`, shared or the library's own) until it changes on
// disk; every load builds from the kept form.
// A scene with faults does not load: each fault is written to the runtime's log at error level as
// `FILE: object "NAME": field "FIELD": what is wrong` and the current scene stays.
class SceneLibrary {
 public:
  // The deepest objects may nest (a root is at depth 1); a deeper hierarchy is a fault.
  static constexpr int kMaxDepth = 10000;

  explicit SceneLibrary(std::filesystem::path directory, std::shared_ptr<SceneCache> cache = nullptr);
  ~SceneLibrary();
  SceneLibrary(const SceneLibrary&) = delete;
  SceneLibrary& operator=(const SceneLibrary&) = delete;

  const std::filesystem::path& directory() const { return directory_; }
  // The scene names found in the directory, sorted.
  std::vector<std::string> scene_names() const;

  // Registers every scene of the directory with its build position and the templates, and gives
  // the shared materials their authored textures.
  void install(platform::Runtime& runtime);

  // Checks a scene (or template) and returns the plan that builds it; null, with the faults in
  // the log, when it has faults.
  std::unique_ptr<platform::ScenePlan> prepare_scene(platform::Runtime& runtime, std::string_view name);
  std::unique_ptr<platform::ScenePlan> prepare_template(platform::Runtime& runtime, std::string_view name);

  // Which JSON reader compiles a text. Files are read by `either`: simdjson where it takes the text
  // and finds no fault, else nlohmann, whose faults are the ones reported. nlohmann alone is there
  // to compare the two.
  enum class Reader { either, nlohmann };

  // A scene from JSON text, not from a file (tests and benchmarks); `label` names it in faults.
  static std::shared_ptr<const CompiledScene> compile(std::string_view text, std::string label,
                                                      bool is_template = false,
                                                      Reader reader = Reader::either);
  // The compiled form of a scene without faults as bytes, and back (null for bytes that are not
  // such a form, or that name a class, field or operation this program does not have). The scene
  // read back refers to `bytes` for its names, which must outlive it (a shipped form lives as long as
  // the program).
  static std::string serialize(const CompiledScene& scene);
  static std::shared_ptr<const CompiledScene> deserialize(std::string_view bytes, std::string label,
                                                          bool is_template);
  // True when two compiled scenes have the same faults and would build the same objects with the
  // same values.
  static bool same(const CompiledScene& a, const CompiledScene& b);
  // The plan of a compiled scene, or null after logging its faults.
  static std::unique_ptr<platform::ScenePlan> plan(std::shared_ptr<const CompiledScene> scene,
                                                   platform::Log& log);
  static const std::vector<std::string>& faults(const CompiledScene& scene);
  // True when simdjson read the scene (`Reader::either` on a text it takes).
  static bool read_fast(const CompiledScene& scene);

  // assets/materials.json read: each material's authored texture and offset, and the fault lines of
  // the entries that are not. Nothing (a file that cannot be read) is a fault.
  struct AuthoredMaterial {
    std::string name;
    std::optional<std::string> main_texture;
    std::optional<platform::Vec2> offset;
  };
  struct AuthoredMaterials {
    std::vector<AuthoredMaterial> entries;
    std::vector<std::string> faults;
  };
  static AuthoredMaterials materials_from(const std::optional<std::string>& text);

  // Writes to the log the faults of every scene file that has faults and no build position, where
  // one meant for a position (the start-up scene's) ends up when its faults hide it, and counts
  // them. Returns how many lines were written.
  int report_unplaced_faults(platform::Log& log);

  // How many fault lines were written since this library was made (a script run fails on any).
  int faults_reported() const { return faults_reported_; }

  // True while a plan is building its objects: the activation of objects that are created inactive
  // is part of the load, not a change.
  static bool building();

 private:
  std::shared_ptr<const CompiledScene> load(const std::filesystem::path& file, const std::string& label,
                                            bool is_template);
  // The build position a scene file gives itself, if any.
  std::optional<int> build_position(const std::filesystem::path& file, const std::string& label);
  std::unique_ptr<platform::ScenePlan> prepare(platform::Runtime& runtime, const std::filesystem::path& file,
                                               const std::string& label, bool is_template);
  void install_materials(platform::Runtime& runtime);

  std::filesystem::path directory_;
  std::shared_ptr<SceneCache> cache_;
  std::optional<AuthoredMaterials> materials_;  // as last read, at this modification time
  std::filesystem::file_time_type materials_modified_;
  int faults_reported_ = 0;
};

}  // namespace session
