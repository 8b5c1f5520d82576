// Receiving one group stream into a group: both session flavours read frames and close the group
// the same way.
#pragma once

#include "moq-lite/stream/reader.hpp"
#include "moq-lite/model/group.hpp"
#include "moq-lite/result.hpp"
#include "moq-lite/runtime/task.hpp"

#include <string_view>

namespace moq_lite {

// Copies one frame's bytes off the stream into the frame, chunk by chunk as they arrive, until
// it is whole or every reader of it has gone (Cancel). On failure the frame is aborted with the
// error, which is also the result.
Task<Result<void>> receive_frame(Reader &reader, FrameProducer frame, std::string_view target);

// Runs the reception until it ends or every reader of the group has gone, then finishes the
// group, or aborts it with Cancel (readers gone, cancelled, transport lost) or the reception's error.
Task<void> receive_group(GroupProducer group, Task<Result<void>> reception, std::string_view target);

} // namespace moq_lite
