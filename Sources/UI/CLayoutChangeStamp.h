#pragma once
#include <cstdint>

namespace tal {

// Counts, per thread, the requests that mark an area changed or ask for a rebuild, whether or not
// the area was listed already, and the changes a setter notes without such a request. Whatever can
// move an area's rectangles passes here, so a count that did not move means nothing moved them.
std::uint64_t layoutChangeStamp() noexcept;
void noteLayoutChange() noexcept;

} // namespace tal
