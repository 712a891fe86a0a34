#pragma once
#include <string_view>

namespace quib {

// The release this build is, as shown by --version and in the window's about text.
std::string_view quib_version();

}  // namespace quib
