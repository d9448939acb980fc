// Windows: the host has no media libraries here, so there is nothing to route.
#include "protocol/LibraryMessages.h"

namespace DararizudHost {

void LibraryMessages::install(std::FILE*) {}

LibraryMessages::Subject::Subject(const std::string&) {}

LibraryMessages::Subject::~Subject() = default;

} // namespace DararizudHost
