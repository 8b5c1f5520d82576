// Bodies of the announcement, namespace-subscription, publish, fetch and track-status messages.
#include "moq-lite/ietf/publish.hpp"

namespace moq_lite::ietf {

namespace {

// Shared by the error messages that consist of the RequestError fields alone. M must derive from
// RequestError and be default constructible.
template <class M> Result<M, DecodeError> decode_request_error(Cursor &body)
{
	auto fields = RequestError::decode_fields(body);
	if (!fields)
		return std::move(fields).error();
	M message;
	// Assigns only the base part of M, which is where all the decoded fields live.
	static_cast<RequestError &>(message) = std::move(fields).value();
	return message;
}

} // namespace

// The sum of what encode_body writes, the final 1 being the parameter count. Request id 2 with an
// empty namespace gives 1 + 1 + 1 = 3. A field added to one of the two must be added to the other.
size_t PublishNamespace::body_size() const
{
	return varint_size(request_id) + namespace_size(track_namespace) + 1;
}

void PublishNamespace::encode_body(BodyWriter &body) const
{
	body.varint(request_id);
	body.track_namespace(track_namespace);
	body.no_parameters();
}

// Shows the shape of the decoders here: fields are read in wire order without checks in between,
// and finish() returns the message or the first failure. The version is ignored, so the layout is
// the same for each one.
Result<PublishNamespace, DecodeError> PublishNamespace::decode(Cursor &body, uint64_t)
{
	BodyReader reader(body);
	PublishNamespace message;
	message.request_id = reader.varint();
	message.track_namespace = reader.track_namespace();
	// Nothing is stored from the list, but it has to be read for the body to be checked to its
	// last field.
	reader.parameters();
	return reader.finish(std::move(message));
}

Result<PublishNamespaceError, DecodeError> PublishNamespaceError::decode(Cursor &body, uint64_t)
{
	return decode_request_error<PublishNamespaceError>(body);
}

// Carries no request id and no parameters: the namespace alone tells which announcement has ended.
Result<PublishNamespaceDone, DecodeError> PublishNamespaceDone::decode(Cursor &body, uint64_t)
{
	BodyReader reader(body);
	PublishNamespaceDone message;
	message.track_namespace = reader.track_namespace();
	return reader.finish(std::move(message));
}

// Like PublishNamespaceDone it is matched by namespace, not by request id, with a code and a text
// added.
Result<PublishNamespaceCancel, DecodeError> PublishNamespaceCancel::decode(Cursor &body, uint64_t)
{
	BodyReader reader(body);
	PublishNamespaceCancel message;
	message.track_namespace = reader.track_namespace();
	message.error_code = reader.varint();
	message.reason_phrase = reader.text();
	return reader.finish(std::move(message));
}

// The prefix is read as an ordinary namespace tuple, so an empty tuple is accepted and gives the
// empty path.
Result<SubscribeNamespace, DecodeError> SubscribeNamespace::decode(Cursor &body, uint64_t)
{
	BodyReader reader(body);
	SubscribeNamespace message;
	message.request_id = reader.varint();
	message.track_namespace_prefix = reader.track_namespace();
	reader.parameters();
	return reader.finish(std::move(message));
}

Result<SubscribeNamespaceError, DecodeError> SubscribeNamespaceError::decode(Cursor &body, uint64_t)
{
	return decode_request_error<SubscribeNamespaceError>(body);
}

Result<Publish, DecodeError> Publish::decode(Cursor &body, uint64_t)
{
	BodyReader reader(body);
	Publish message;
	message.request_id = reader.varint();
	message.track_namespace = reader.track_namespace();
	message.track_name = reader.text();
	message.track_alias = reader.varint();
	// Accepts 0 to 2; a larger byte fails the message with InvalidValue.
	message.group_order = reader.group_order();
	// The flag byte says whether a location follows. It must be 0 or 1, and after a failed read it
	// counts as false, so largest_location then stays empty.
	if (reader.flag())
		message.largest_location = reader.location();
	message.forward = reader.flag();
	reader.parameters();
	return reader.finish(std::move(message));
}

// For request id 2 the body is 1 + 5 = 6 bytes, whatever the other fields hold.
size_t PublishOk::body_size() const
{
	// forward, priority, group order, the filter type's one byte and the parameter count
	return varint_size(request_id) + 5;
}

void PublishOk::encode_body(BodyWriter &body) const
{
	// Only these two filters are written, since nothing follows the filter type in this body and
	// body_size() leaves no room for more. Another filter stops the program before a byte of the
	// body is written.
	invariant(filter_type == FilterType::NextGroup || filter_type == FilterType::LargestObject,
		  "absolute subscribe not supported");
	body.varint(request_id);
	body.byte(forward ? 1 : 0);
	body.byte(subscriber_priority);
	body.byte(static_cast<uint8_t>(group_order));
	// Written as a varint but counted as one byte in body_size(), which holds because the filter
	// values are small.
	body.varint(static_cast<uint64_t>(filter_type));
	body.no_parameters();
}

// The type read after the group order decides which fields follow, and with them the alternative
// stored in fetch_type. All three forms end with the parameter list.
Result<Fetch, DecodeError> Fetch::decode(Cursor &body, uint64_t)
{
	BodyReader reader(body);
	Fetch message;
	message.request_id = reader.varint();
	message.subscriber_priority = reader.byte();
	message.group_order = reader.group_order();
	const uint64_t type = reader.varint();
	// Each branch asks ok() first, since a failed read yields 0 and must not be taken for a type
	// the peer sent.
	if (reader.ok() && type == 1) {
		FetchStandalone standalone;
		standalone.track_namespace = reader.track_namespace();
		standalone.track = reader.text();
		standalone.start = reader.location();
		standalone.end = reader.location();
		message.fetch_type = std::move(standalone);
	} else if (reader.ok() && type == 2) {
		// Type 2 counts its start as a group offset, where type 3 below names a group id. Both
		// refer to an earlier subscription by its request id, which is not looked up here.
		FetchRelativeJoining joining;
		joining.subscriber_request_id = reader.varint();
		joining.group_offset = reader.varint();
		message.fetch_type = joining;
	} else if (reader.ok() && type == 3) {
		FetchAbsoluteJoining joining;
		joining.subscriber_request_id = reader.varint();
		joining.group_id = reader.varint();
		message.fetch_type = joining;
	} else {
		// Reached for an unknown type such as 0 or 4, and also when an earlier read failed. In the
		// second case fail() keeps the earlier error, so InvalidValue is reported only for the
		// unknown type.
		reader.fail(DecodeError::InvalidValue);
	}
	reader.parameters();
	return reader.finish(std::move(message));
}

// With request id 2 and an end location of group 5, object 0, this is 1 + 2 + 2 + 1 = 6 bytes.
size_t FetchOk::body_size() const
{
	// group order, end of track, the parameter count
	return varint_size(request_id) + 2 + location_size(end_location) + 1;
}

// Writes the fields in the order FetchOk::decode reads them, so a change to one side needs the
// same change on the other.
void FetchOk::encode_body(BodyWriter &body) const
{
	body.varint(request_id);
	body.byte(static_cast<uint8_t>(group_order));
	body.byte(end_of_track ? 1 : 0);
	body.location(end_location);
	body.no_parameters();
}

Result<FetchOk, DecodeError> FetchOk::decode(Cursor &body, uint64_t)
{
	BodyReader reader(body);
	FetchOk message;
	message.request_id = reader.varint();
	message.group_order = reader.group_order();
	message.end_of_track = reader.flag();
	message.end_location = reader.location();
	reader.parameters();
	return reader.finish(message);
}

Result<FetchError, DecodeError> FetchError::decode(Cursor &body, uint64_t)
{
	return decode_request_error<FetchError>(body);
}

// Keeps only the request id and the track's full name. The other fields are read to move the
// cursor on: leaving one out would make every later read start at the wrong byte.
Result<TrackStatus, DecodeError> TrackStatus::decode(Cursor &body, uint64_t)
{
	BodyReader reader(body);
	TrackStatus message;
	message.request_id = reader.varint();
	message.track_namespace = reader.track_namespace();
	message.track_name = reader.text();
	reader.byte();        // subscriber priority
	// A group order above 2 or a forward byte above 1 still fails the whole message, though
	// neither value is kept.
	reader.group_order(); // checked, then dropped
	reader.flag();        // forward
	reader.varint();      // filter type, not checked
	reader.parameters();
	return reader.finish(std::move(message));
}

// The parameter list is not part of the text, as the message does not store it.
std::string debug_string(const PublishNamespace &message)
{
	return DebugFields("PublishNamespace")
		.add("request_id", debug_request_id(message.request_id))
		.add("track_namespace", debug_namespace(message.track_namespace))
		.done();
}

// The error messages share the text built by RequestError and pass in only their own name.
std::string debug_string(const PublishNamespaceError &message)
{
	return message.debug("PublishNamespaceError");
}

std::string debug_string(const PublishNamespaceDone &message)
{
	return DebugFields("PublishNamespaceDone")
		.add("track_namespace", debug_namespace(message.track_namespace))
		.done();
}

// The reason phrase is text from the peer and goes through debug_text(), so that it is escaped
// before it reaches a log.
std::string debug_string(const PublishNamespaceCancel &message)
{
	return DebugFields("PublishNamespaceCancel")
		.add("track_namespace", debug_namespace(message.track_namespace))
		.add("error_code", message.error_code)
		.add("reason_phrase", debug_text(message.reason_phrase))
		.done();
}

// The label is "namespace", although the member is track_namespace_prefix.
std::string debug_string(const SubscribeNamespace &message)
{
	return DebugFields("SubscribeNamespace")
		.add("request_id", debug_request_id(message.request_id))
		.add("namespace", debug_namespace(message.track_namespace_prefix))
		.done();
}

std::string debug_string(const SubscribeNamespaceError &message)
{
	return message.debug("SubscribeNamespaceError");
}

// An absent largest location shows as "None", a present one as "Some(...)" around the location's
// own text.
std::string debug_string(const Publish &message)
{
	return DebugFields("Publish")
		.add("request_id", debug_request_id(message.request_id))
		.add("track_namespace", debug_namespace(message.track_namespace))
		.add("track_name", debug_text(message.track_name))
		.add("track_alias", message.track_alias)
		.add("group_order", debug_string(message.group_order))
		.add("largest_location",
		     message.largest_location ? "Some(" + debug_string(*message.largest_location) + ")" : "None")
		.add("forward", message.forward ? "true" : "false")
		.done();
}

// The priority is a uint8_t and takes the integer overload of add(), so 65 prints as "65" and not
// as a letter.
std::string debug_string(const PublishOk &message)
{
	return DebugFields("PublishOk")
		.add("request_id", debug_request_id(message.request_id))
		.add("forward", message.forward ? "true" : "false")
		.add("subscriber_priority", message.subscriber_priority)
		.add("group_order", debug_string(message.group_order))
		.add("filter_type", debug_string(message.filter_type))
		.done();
}

std::string debug_string(const PublishError &message)
{
	return message.debug("PublishError");
}

// Renders the fetch type first, as a text with its own name and braces, then nests it unquoted as
// a field of the outer text.
std::string debug_string(const Fetch &message)
{
	std::string type;
	if (const auto *standalone = std::get_if<FetchStandalone>(&message.fetch_type)) {
		type = DebugFields("Standalone")
			       .add("namespace", debug_namespace(standalone->track_namespace))
			       .add("track", debug_text(standalone->track))
			       .add("start", debug_string(standalone->start))
			       .add("end", debug_string(standalone->end))
			       .done();
	} else if (const auto *relative = std::get_if<FetchRelativeJoining>(&message.fetch_type)) {
		type = DebugFields("RelativeJoining")
			       .add("subscriber_request_id", debug_request_id(relative->subscriber_request_id))
			       .add("group_offset", relative->group_offset)
			       .done();
	} else {
		// The last alternative is assumed here. std::get throws if fetch_type holds anything else,
		// so a new alternative needs a branch of its own above.
		const auto &absolute = std::get<FetchAbsoluteJoining>(message.fetch_type);
		type = DebugFields("AbsoluteJoining")
			       .add("subscriber_request_id", debug_request_id(absolute.subscriber_request_id))
			       .add("group_id", absolute.group_id)
			       .done();
	}
	return DebugFields("Fetch")
		.add("request_id", debug_request_id(message.request_id))
		.add("subscriber_priority", message.subscriber_priority)
		.add("group_order", debug_string(message.group_order))
		.add("fetch_type", type)
		.done();
}

// Lists every field encode_body writes except the parameter count.
std::string debug_string(const FetchOk &message)
{
	return DebugFields("FetchOk")
		.add("request_id", debug_request_id(message.request_id))
		.add("group_order", debug_string(message.group_order))
		.add("end_of_track", message.end_of_track ? "true" : "false")
		.add("end_location", debug_string(message.end_location))
		.done();
}

std::string debug_string(const FetchError &message)
{
	return message.debug("FetchError");
}

// Shows just the three stored fields; the values that decode reads and drops cannot appear.
std::string debug_string(const TrackStatus &message)
{
	return DebugFields("TrackStatus")
		.add("request_id", debug_request_id(message.request_id))
		.add("track_namespace", debug_namespace(message.track_namespace))
		.add("track_name", debug_text(message.track_name))
		.done();
}

} // namespace moq_lite::ietf
