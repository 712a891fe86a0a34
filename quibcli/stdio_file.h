#pragma once
// A C stdio file closed on every way out, and the text of a failed stdio call.

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace quib {

struct StdioFileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using StdioFile = std::unique_ptr<std::FILE, StdioFileCloser>;

// A failed stdio call normally sets errno; one that did not still has to say something.
inline std::string stdio_error_text(int err, const char* fallback) {
  return err != 0 ? std::strerror(err) : fallback;
}

}  // namespace quib
