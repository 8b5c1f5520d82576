// The task behind one session id: it connects to the relay, performs the MoQ set-up from the
// client's side, wires the two origins to the session flavour the server chose, reports the status
// 0 once set up, then waits for the session to end.
#pragma once

#include "libmoq/error.hpp"
#include "libmoq/moq.h"
#include "moq-lite/model/origin.hpp"
#include "moq-lite/runtime/task.hpp"
#include "moq-native/quic/target.hpp"

#include <optional>

namespace moq {

// Calls on_status(user, 0) once the session is set up (never when on_status is null) and returns the
// error that ended it: Connect before that point, Moq once the established session closes. It has
// no normal end; the caller's cancel wrapper makes the final call.
moq_lite::Task<Error> session_connect_task(moq_native::Url url, std::optional<moq_lite::OriginConsumer> publish,
					   std::optional<moq_lite::OriginProducer> consume, moq_callback on_status,
					   void *user);

} // namespace moq
