// The client's shared handle on a transport session.
#include "moq-lite/transport/session.hpp"

#include "moq-lite/panic.hpp"

namespace moq_lite {

SharedSession session_into_shared(std::shared_ptr<Session> session)
{
	invariant(session != nullptr, "session_into_shared without a session");
	return SharedSession(std::move(session));
}

} // namespace moq_lite
