#pragma once
// The operating system's own words for an error number, as every file message shows them.

#include <string>

namespace quib {

// The text of `err` ("No space left on device"). A failed stdio write may leave errno at 0; that
// still has to say something, so 0 reads "write error".
std::string os_error_text(int err);

}  // namespace quib
