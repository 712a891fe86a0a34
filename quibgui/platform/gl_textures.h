#pragma once
// OpenGL textures for the app's display images, re-uploaded when an image's revision changes.

#include <cstdint>
#include <vector>

#include <imgui.h>

#include "quibgui/views/app_frame.h"

namespace quib {

class GlTextures final : public TextureSource {
 public:
  GlTextures() = default;
  ~GlTextures() override;
  GlTextures(const GlTextures&) = delete;
  GlTextures& operator=(const GlTextures&) = delete;

  ImTextureID texture_for(const DisplayImage& image) override;
  // Deletes the textures no frame has asked for since the last call. Run after the frame is drawn,
  // so a texture always outlives the draw data that uses it.
  void collect_unused();

 private:
  struct Entry {
    std::uint64_t revision = 0;
    unsigned int name = 0;
    bool used = false;
  };
  std::vector<Entry> entries_;
};

}  // namespace quib
