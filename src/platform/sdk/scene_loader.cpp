#include "platform/sdk/scene_loader.h"

#include "platform/reflect.h"

namespace platform {

SceneLoader::SceneLoader(Runtime& runtime) : runtime_(runtime) {
  // A request made during frame N is applied at the start of frame N + 1, so the screen comes down
  // at the end of the first frame that began after the request.
  frame_end_ = runtime_.add_sleeping_frame_end_hook([this] {
    if (loading && runtime_.time().frame_count() > requested_in_frame_) loading = false;
    return loading;
  });
}

void SceneLoader::load(const std::string& scene) {
  ++requests;
  last = scene;
  if (!runtime_.has_scene(scene)) {
    runtime_.log().error("Scene loader: scene \"" + last + "\" is not in the build");
    return;
  }
  loading = true;
  requested_in_frame_ = runtime_.time().frame_count();
  runtime_.wake(frame_end_);
  runtime_.load_scene(scene);
}

}  // namespace platform

using platform::SceneLoader;

REFLECT_SERVICE(SceneLoader, "sceneloader") {
  r.field("loading", &SceneLoader::loading)
      .field("requests", &SceneLoader::requests)
      .field("last", &SceneLoader::last)
      .op("load", &SceneLoader::load);
}
