// How a session task reaches the network: by default through the connection client; tests put
// another connector in its place (an in-memory transport to a relay of their own).
#pragma once

#include "moq-lite/result.hpp"
#include "moq-lite/runtime/task.hpp"
#include "moq-lite/transport/session.hpp"
#include "moq-lite/model/origin.hpp"
#include "moq-native/client-error.hpp"
#include "moq-native/client/native-client.hpp"
#include "moq-native/quic/target.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace moq {

using ConnectResult = moq_lite::Result<std::shared_ptr<moq_lite::Session>, moq_native::ClientError>;
using Connector = std::function<moq_lite::Task<ConnectResult>(moq_native::Url)>;

// For sessions connected from now on; an empty connector restores the connection client. Safe from
// any thread.
void set_connector(Connector connector);

// The connection client of the shipped connector, built from the configuration and given the
// session's two origins.
moq_lite::Result<std::unique_ptr<moq_native::NativeClient>, moq_native::ClientError>
make_client(moq_native::NativeClientConfig config, std::optional<moq_lite::OriginConsumer> publish,
	    std::optional<moq_lite::OriginProducer> consume);

// Connects with the connector in use: one established transport session, or the client's error
// (its construction failing, or no transport connecting). Only the shipped connector takes the
// configuration and the origins.
moq_lite::Task<ConnectResult> connect_transport(moq_native::Url url, moq_native::NativeClientConfig config,
						std::optional<moq_lite::OriginConsumer> publish,
						std::optional<moq_lite::OriginProducer> consume);

} // namespace moq
