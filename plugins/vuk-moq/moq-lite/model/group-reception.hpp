// Receiving one group stream into a group: both session flavours close the group the same way.
#pragma once

#include "moq-lite/model/group.hpp"
#include "moq-lite/result.hpp"
#include "moq-lite/runtime/task.hpp"

#include <string_view>

namespace moq_lite {

// Runs the reception until it ends or every reader of the group has gone, then finishes the
// group, or aborts it with Cancel (readers gone, cancelled, transport lost) or the reception's error.
Task<void> receive_group(GroupProducer group, Task<Result<void>> reception, std::string_view target);

} // namespace moq_lite
