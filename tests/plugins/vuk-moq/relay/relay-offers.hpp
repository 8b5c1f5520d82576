// Broadcasts the test relay publishes itself into its shared origin, for faults that a well-behaved
// publisher would never send: a catalog that does not parse, and video groups that overlap.
#pragma once

#include "moq-lite/model/origin.hpp"
#include "moq-lite/runtime/task.hpp"
#include "relay/test-relay.hpp"

#include <string>

namespace moq_test_relay {

// Publishes the broadcast with a "catalog.json" track whose one frame is "{", and holds it until
// cancelled.
moq_lite::Task<void> offer_malformed_catalog(moq_lite::OriginProducer origin, std::string path);

// Publishes the broadcast with a catalog naming one H.264 video rendition "video", and writes its
// groups as SlowGroups says until cancelled. Frame timestamps are microseconds since the start.
moq_lite::Task<void> offer_slow_groups(moq_lite::OriginProducer origin, SlowGroups slow);

} // namespace moq_test_relay
