#include "fmod/project_files/system_error.h"

#include <system_error>

namespace tolvaric::fmod {

// std::system_category goes through strerror_r, which unlike strerror may run on many threads.
std::string system_error_text(int error_number) {
  return std::system_category().message(error_number);
}

}  // namespace tolvaric::fmod
