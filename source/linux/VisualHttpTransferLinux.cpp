// Being written.
#include "Tools/VisualHttpTransfer.h"

namespace Vavavo {

struct VisualHttpTransfer::Native {};

VisualHttpTransfer::VisualHttpTransfer(const std::string&, uint32_t) {}
VisualHttpTransfer::~VisualHttpTransfer() = default;
VisualHttpTransfer::State VisualHttpTransfer::step(uint32_t, std::vector<uint8_t>&) {
    return State::kFailed;
}

} // namespace Vavavo
