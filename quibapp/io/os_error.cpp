#include "quibapp/io/os_error.h"

#include <system_error>

namespace quib {

std::string os_error_text(int err) {
  // generic_category gives strerror's text without its shared buffer.
  return err != 0 ? std::generic_category().message(err) : "write error";
}

}  // namespace quib
