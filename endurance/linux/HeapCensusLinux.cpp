// Linux: no walk of glibc's heap; LeakSanitizer names leaks there instead.
#include "HeapCensus.h"

namespace DararizudEndurance {

bool HeapCensus::take() {
    return false;
}

void HeapCensus::printGrowth(const HeapCensus&, const HeapCensus&, size_t, std::FILE*) {}

} // namespace DararizudEndurance
