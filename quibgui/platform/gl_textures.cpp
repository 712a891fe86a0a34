/*
 * Keeps one GL texture per display image revision. texture_for looks the revision up by linear
 * search, uploads the image on a miss and marks the entry used. collect_unused runs after the
 * frame, deletes the entries left unmarked and clears the marks for the next frame.
 */
#include "quibgui/platform/gl_textures.h"

#include <algorithm>
#include <cstdint>

#include <GL/gl.h>

namespace quib {

namespace {

unsigned int upload(const DisplayImage& image) {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  const GLint filter = image.filter == TextureFilter::Nearest ? GL_NEAREST : GL_LINEAR;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // An image without enough RGBA bytes, or with a zero side, gets a 1x1 transparent texture
  // instead, so every entry still holds a valid texture name.
  const std::uint64_t bytes = image.width * image.height * 4;
  const bool complete = image.rgba && image.rgba->size() >= bytes && image.width > 0 && image.height > 0;
  if (complete) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(image.width), static_cast<GLsizei>(image.height), 0,
                 GL_RGBA, GL_UNSIGNED_BYTE, image.rgba->data());
  } else {
    const std::uint8_t black[4] = {0, 0, 0, 0};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, black);
  }
  return name;
}

}  // namespace

GlTextures::~GlTextures() {
  for (const Entry& entry : entries_) glDeleteTextures(1, &entry.name);
}

ImTextureID GlTextures::texture_for(const DisplayImage& image) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.revision == image.revision; });
  if (it == entries_.end()) {
    entries_.push_back({image.revision, upload(image), false});
    it = entries_.end() - 1;
  }
  it->used = true;
  // ImGui's OpenGL backend takes the GL texture name as the texture id.
  return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(it->name));
}

void GlTextures::collect_unused() {
  for (Entry& entry : entries_) {
    if (!entry.used) glDeleteTextures(1, &entry.name);
  }
  std::erase_if(entries_, [](const Entry& e) { return !e.used; });
  for (Entry& entry : entries_) entry.used = false;
}

}  // namespace quib
