/*
 * Turns a picture name into the text of its SVG file, that text into a texture of the size asked
 * for, and the texture into copies on the renderer. Both drawing calls go through `info` and
 * `picture`, which share two caches: one of file texts by name, kept for the object's life, and
 * one of textures by name and pixel size. `picture` stamps each texture it hands out with the
 * current frame number. `end_frame` advances that number and destroys textures not asked for
 * lately, so it has to run once per drawn frame.
 */
#include "window/art.h"

#include <SDL_image.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

namespace window {

namespace {

// The name becomes a path below `directory_`, so a dot is refused and neither ".." nor an
// extension can get in. "ui/bar-2" passes; "/bar", "ui/" and "ui//bar" do not.
bool valid_name(std::string_view name) {
  if (name.empty() || name.size() > 200) return false;
  bool word_start = true;
  for (const char c : name) {
    if (c == '/') {
      if (word_start) return false;  // an empty word: "//", or a name starting or ending with '/'
      word_start = true;
      continue;
    }
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
    word_start = false;
  }
  return !word_start;
}

// The root element's opening tag, as [begin, end) of the text: "<svg ... >".
struct RootTag {
  // `begin` at npos means no tag was found; `end` is one past the closing ">".
  size_t begin = std::string::npos, end = std::string::npos;
};

// A blank or ">" must follow "<svg", so a longer element name with that beginning is passed over.
// Quotes are tracked because a ">" inside an attribute value does not end the tag. A tag that
// never closes counts as none.
RootTag root_tag(const std::string& text) {
  RootTag tag;
  for (size_t at = text.find("<svg"); at != std::string::npos; at = text.find("<svg", at + 1)) {
    const char after = at + 4 < text.size() ? text[at + 4] : '\0';
    if (!std::isspace(static_cast<unsigned char>(after)) && after != '>') continue;
    char quote = 0;
    for (size_t i = at + 4; i < text.size(); ++i) {
      if (quote) {
        if (text[i] == quote) quote = 0;
      } else if (text[i] == '"' || text[i] == '\'') {
        quote = text[i];
      } else if (text[i] == '>') {
        return {at, i + 1};
      }
    }
    break;
  }
  return tag;
}

// The attributes of an opening tag, name="value" or name='value', in order.
std::map<std::string, std::string, std::less<>> attributes(std::string_view tag) {
  // Starting at the first blank skips the element's name; "<svg>" has no blank, so the loop never
  // runs. Of a repeated attribute the first value stays, as emplace does not overwrite.
  std::map<std::string, std::string, std::less<>> out;
  size_t i = tag.find_first_of(" \t\r\n");
  while (i < tag.size()) {
    while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
    const size_t name_begin = i;
    while (i < tag.size() && tag[i] != '=' && tag[i] != '>' &&
           !std::isspace(static_cast<unsigned char>(tag[i])))
      ++i;
    const std::string_view name = tag.substr(name_begin, i - name_begin);
    if (i >= tag.size() || tag[i] != '=') {
      // A bare word without a value is dropped. Stepping past the character that stopped it keeps
      // the loop moving, even when no name was read.
      ++i;
      continue;
    }
    ++i;
    if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\'')) continue;
    const char quote = tag[i++];
    const size_t value_end = tag.find(quote, i);
    if (value_end == std::string_view::npos) break;
    out.emplace(std::string(name), std::string(tag.substr(i, value_end - i)));
    i = value_end + 1;
  }
  return out;
}

// Blanks and commas both separate, so "0,0 64,32" gives four numbers. Within a word, reading stops
// at the first thing that is no number: "50%" gives 50.
std::vector<float> numbers(const std::string& text) {
  std::vector<float> out;
  std::istringstream in(text);
  std::string word;
  while (in >> word) {
    std::replace(word.begin(), word.end(), ',', ' ');
    std::istringstream part(word);
    float v = 0;
    while (part >> v) out.push_back(v);
  }
  return out;
}

// The size comes from the viewBox, "0 0 64 32" giving 64 x 32, and otherwise from the width and
// height attributes. Without a positive size `found` stays false, since the drawing code divides
// by both sides.
Art::Info read_info(const std::string& text) {
  Art::Info info;
  const RootTag tag = root_tag(text);
  if (tag.begin == std::string::npos) return info;
  const auto attrs = attributes(std::string_view(text).substr(tag.begin, tag.end - tag.begin));
  if (auto it = attrs.find("viewBox"); it != attrs.end()) {
    const std::vector<float> box = numbers(it->second);
    if (box.size() == 4) info.width = box[2], info.height = box[3];
  }
  if (!(info.width > 0 && info.height > 0)) {
    auto size = [&](const char* key) {
      auto it = attrs.find(key);
      const std::vector<float> v = it == attrs.end() ? std::vector<float>() : numbers(it->second);
      return v.empty() ? 0.0f : v[0];
    };
    info.width = size("width"), info.height = size("height");
  }
  if (!(info.width > 0 && info.height > 0)) return info;
  info.found = true;
  if (auto it = attrs.find("data-draw"); it != attrs.end()) {
    std::istringstream words(it->second);
    std::string how;
    words >> how;
    if (how == "stretch") info.fit = Art::Fit::stretch;
    if (how == "tile") info.fit = Art::Fit::tile;
    float corner = 0;
    // Two corners must fit along the shorter side: a 100 x 40 picture takes a corner of up to 20.
    // Any other value leaves the fit at `keep`, so a sliced picture always has a corner above 0 to
    // divide by.
    if (how == "slice" && words >> corner && corner > 0 && 2 * corner <= std::min(info.width, info.height)) {
      info.fit = Art::Fit::slice;
      info.slice = corner;
    }
  }
  return info;
}

// The file with its root sized to exactly `width` x `height` and told to fill it out of shape.
std::string stretched(const std::string& text, int width, int height) {
  // The text must have a root tag, which holds for every picture that was found. The three
  // attributes set below are left out of the copied ones, as a tag may not carry the same
  // attribute twice.
  const RootTag tag = root_tag(text);
  std::string root = "<svg";
  for (const auto& [name, value] :
       attributes(std::string_view(text).substr(tag.begin, tag.end - tag.begin))) {
    if (name == "width" || name == "height" || name == "preserveAspectRatio") continue;
    root += " " + name + "=\"" + value + "\"";
  }
  root += " width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) +
          "\" preserveAspectRatio=\"none\">";
  return text.substr(0, tag.begin) + root + text.substr(tag.end);
}

// The picture at its own size of pixels, placed on whole pixels about the middle of `to`, so that
// it is copied without scaling; turned only when it is (the software renderer's turning path makes
// another copy first).
void copy(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_FRect& to, double degrees) {
  int w = 0, h = 0;
  if (SDL_QueryTexture(texture, nullptr, nullptr, &w, &h) != 0) return;
  const SDL_Rect at{static_cast<int>(std::lround(to.x + (to.w - static_cast<float>(w)) / 2)),
                    static_cast<int>(std::lround(to.y + (to.h - static_cast<float>(h)) / 2)), w, h};
  if (degrees == 0) {
    SDL_RenderCopy(renderer, texture, nullptr, &at);
  } else {
    SDL_RenderCopyEx(renderer, texture, nullptr, &at, degrees, nullptr, SDL_FLIP_NONE);
  }
}

bool intersect(const SDL_Rect& a, const SDL_Rect& b, SDL_Rect& out) {
  return SDL_IntersectRect(&a, &b, &out) == SDL_TRUE;
}

}  // namespace

Art::Art(SDL_Renderer* renderer, std::filesystem::path directory)
    : renderer_(renderer), directory_(std::move(directory)) {}

// Textures belong to their renderer, so this object has to go before the renderer does.
Art::~Art() {
  for (auto& [key, cached] : pictures_) {
    if (cached.texture) SDL_DestroyTexture(cached.texture);
  }
}

// Failures are remembered too, so a missing file is looked for once and one added later is not
// noticed. Nothing is erased from this map and its nodes do not move, so the references returned
// stay valid while other names are added.
const Art::Source& Art::source(std::string_view name) {
  if (auto it = sources_.find(name); it != sources_.end()) return it->second;
  Source made;
  if (!directory_.empty() && valid_name(name)) {
    std::ifstream in(directory_ / (std::string(name) + ".svg"), std::ios::binary);
    std::stringstream text;
    // Streaming an empty file sets the fail bit, so it counts as no picture.
    if (in && text << in.rdbuf()) {
      made.text = text.str();
      made.info = read_info(made.text);
    }
  }
  if (!made.info.found) made.text.clear();
  return sources_.emplace(std::string(name), std::move(made)).first->second;
}

bool Art::has(std::string_view name) {
  return source(name).info.found;
}

const Art::Info& Art::info(std::string_view name) {
  return source(name).info;
}

SDL_Texture* Art::picture(std::string_view name, int width, int height) {
  if (width <= 0 || height <= 0 || width > 8192 || height > 8192) return nullptr;
  const Source& file = source(name);
  if (!file.info.found) return nullptr;
  auto key = std::make_tuple(std::string(name), width, height);
  auto it = pictures_.find(key);
  if (it == pictures_.end()) {
    Cached made;
    // The sized loader keeps the picture's shape, so a stretched one needs its root rewritten
    // first. `text` must outlive `memory`, which reads from it without a copy.
    const std::string text = file.info.fit == Fit::stretch ? stretched(file.text, width, height) : file.text;
    if (SDL_RWops* memory = SDL_RWFromConstMem(text.data(), static_cast<int>(text.size()))) {
      if (SDL_Surface* surface = IMG_LoadSizedSVG_RW(memory, width, height)) {
        made.texture = SDL_CreateTextureFromSurface(renderer_, surface);
        if (made.texture) SDL_SetTextureBlendMode(made.texture, SDL_BLENDMODE_BLEND);
        SDL_FreeSurface(surface);
      }
      // The loader leaves the stream open, so it is closed here whether or not it gave a surface.
      SDL_RWclose(memory);
    }
    // A null texture is stored as well, so a picture that fails at this size is not rasterised
    // again on every draw.
    it = pictures_.emplace(std::move(key), made).first;
  }
  // The cache keeps ownership; a caller should ask again each frame rather than hold the pointer
  // past `end_frame`.
  it->second.used = frame_;
  return it->second.texture;
}

bool Art::draw(std::string_view name, const SDL_FRect& to, SDL_Color tint, float scale, double degrees) {
  const Info& pic = info(name);
  // An empty rectangle draws nothing but is no failure: the result still says whether the picture
  // exists.
  if (!pic.found || !(to.w > 0 && to.h > 0)) return pic.found;
  // The tint is state of the cached texture, shared by all its draws, so it is set anew before
  // each one.
  auto tinted = [&](SDL_Texture* t) {
    SDL_SetTextureColorMod(t, tint.r, tint.g, tint.b);
    SDL_SetTextureAlphaMod(t, tint.a);
    return t;
  };
  auto pixels = [](float v) { return std::max(1, static_cast<int>(std::lround(v))); };
  switch (pic.fit) {
    case Fit::stretch: {
      SDL_Texture* t = picture(name, pixels(to.w), pixels(to.h));
      if (!t) return false;
      copy(renderer_, tinted(t), to, degrees);
      return true;
    }
    case Fit::slice: {
      // The corners at their own size in reference pixels, or smaller where the rectangle is.
      const float k = std::min({scale, to.w / (2 * pic.slice), to.h / (2 * pic.slice)});
      // The texture's size follows `k`, not the rectangle, so panels of different sizes can share
      // one. A 100-unit width with corners of 20 at k = 0.75 gives w = 75 and c = 15.
      const int w = pixels(pic.width * k), h = pixels(pic.height * k);
      SDL_Texture* t = picture(name, w, h);
      if (!t) return false;
      tinted(t);
      // Whole pixels at every edge, so that the nine parts meet without a seam.
      const float c = std::round(pic.slice * k);
      // With those numbers the source cuts fall at 0, 15, 60 and 75; a rectangle from 10 to 210 is
      // cut at 10, 25, 195 and 210, so only the middle stretches.
      const float sx[4] = {0, c, static_cast<float>(w) - c, static_cast<float>(w)};
      const float sy[4] = {0, c, static_cast<float>(h) - c, static_cast<float>(h)};
      const float left = std::round(to.x), top = std::round(to.y);
      const float right = std::round(to.x + to.w), bottom = std::round(to.y + to.h);
      const float dx[4] = {left, left + c, right - c, right};
      const float dy[4] = {top, top + c, bottom - c, bottom};
      for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
          const SDL_Rect from{static_cast<int>(std::lround(sx[col])), static_cast<int>(std::lround(sy[row])),
                              static_cast<int>(std::lround(sx[col + 1] - sx[col])),
                              static_cast<int>(std::lround(sy[row + 1] - sy[row]))};
          const SDL_FRect into{dx[col], dy[row], dx[col + 1] - dx[col], dy[row + 1] - dy[row]};
          // Where the corners meet, the parts between them have no size and are skipped.
          if (from.w > 0 && from.h > 0 && into.w > 0 && into.h > 0)
            SDL_RenderCopyF(renderer_, t, &from, &into);
        }
      }
      return true;
    }
    case Fit::keep:
    case Fit::tile: {
      // The smaller ratio keeps the whole picture inside: 64 x 64 in 200 x 100 gives k = 1.5625,
      // so 100 x 100 with 50 pixels free on either side. A tile picture is drawn once here;
      // `draw_tiled` does the repeating.
      const float k = std::min(to.w / pic.width, to.h / pic.height);
      const float w = pic.width * k, h = pic.height * k;
      SDL_Texture* t = picture(name, pixels(w), pixels(h));
      if (!t) return false;
      const SDL_FRect at{to.x + (to.w - w) / 2, to.y + (to.h - h) / 2, w, h};
      copy(renderer_, tinted(t), at, degrees);
      return true;
    }
  }
  return false;
}

bool Art::draw_tiled(std::string_view name, const SDL_FRect& to, float tile_width, platform::Vec2 offset,
                     SDL_Color tint) {
  const Info& pic = info(name);
  if (!pic.found) return false;
  // A tile at least one pixel wide keeps the loops below advancing. The negated test also catches
  // NaN.
  if (!(to.w > 0 && to.h > 0 && tile_width >= 1) || !std::isfinite(offset.x) || !std::isfinite(offset.y))
    return true;
  const int w = static_cast<int>(std::lround(tile_width));
  const int h = std::max(1, static_cast<int>(std::lround(tile_width * pic.height / pic.width)));
  // A tile of a few pixels over a large rectangle would be copied without end; such a tile is drawn
  // as nothing.
  if ((to.w / static_cast<float>(w) + 2) * (to.h / static_cast<float>(h) + 2) > 20000) return true;
  SDL_Texture* t = picture(name, w, h);
  if (!t) return false;
  SDL_SetTextureColorMod(t, tint.r, tint.g, tint.b);
  SDL_SetTextureAlphaMod(t, tint.a);
  // Only within the rectangle, and within what was clipped already.
  SDL_Rect before{};
  const bool clipped = SDL_RenderIsClipEnabled(renderer_) == SDL_TRUE;
  if (clipped) SDL_RenderGetClipRect(renderer_, &before);
  // Rounded outwards to take in partly covered pixels: x = 10.4 with a width of 20 covers 10 to
  // 31.
  const SDL_Rect area{static_cast<int>(std::floor(to.x)), static_cast<int>(std::floor(to.y)),
                      static_cast<int>(std::ceil(to.x + to.w) - std::floor(to.x)),
                      static_cast<int>(std::ceil(to.y + to.h) - std::floor(to.y))};
  SDL_Rect clip = area;
  // The clip has not been changed yet, so there is nothing to restore on this return.
  if (clipped && !intersect(before, area, clip)) return true;
  SDL_RenderSetClipRect(renderer_, &clip);
  // Whole tiles of offset change nothing, so only the fraction counts: 2.25 acts as 0.25, and
  // -0.25 as 0.75.
  const float shift_x = offset.x - std::floor(offset.x), shift_y = offset.y - std::floor(offset.y);
  // The first tile starts at or before the rectangle's corner, and the clip hides what sticks out.
  // With 64-pixel tiles and both shifts at 0.25, it starts 16 pixels to the left and 48 above, so
  // the pattern has moved left and down by 16.
  const float left = to.x - shift_x * static_cast<float>(w);
  const float top = to.y + shift_y * static_cast<float>(h) - static_cast<float>(h);
  for (float y = top; y < to.y + to.h; y += static_cast<float>(h)) {
    for (float x = left; x < to.x + to.w; x += static_cast<float>(w)) {
      const SDL_FRect at{x, y, static_cast<float>(w), static_cast<float>(h)};
      SDL_RenderCopyF(renderer_, t, nullptr, &at);
    }
  }
  SDL_RenderSetClipRect(renderer_, clipped ? &before : nullptr);
  return true;
}

void Art::end_frame() {
  ++frame_;
  for (auto it = pictures_.begin(); it != pictures_.end();) {
    // A picture last used in frame n goes when the counter reaches n + 601. Its file text stays in
    // `sources_`, so a later request rasterises it again without reading the disk.
    if (frame_ - it->second.used > 600) {
      if (it->second.texture) SDL_DestroyTexture(it->second.texture);
      it = pictures_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace window
