// Bodies of the subscription messages, the error answers, PublishDone and GoAway.
#include "moq-lite/ietf/subscribe.hpp"

namespace moq_lite::ietf {

namespace {

// The two absolute filters are the ones that carry a start location on the wire, so encode_body
// refuses them and decode reads the extra fields only for them.
bool is_absolute(FilterType type)
{
	return type == FilterType::AbsoluteStart || type == FilterType::AbsoluteRange;
}

// Id is deduced from the message, so one body serves each RequestIdMessage alias and the name
// alone tells their output apart.
template <uint64_t Id> std::string debug_request_message(std::string_view name, const RequestIdMessage<Id> &message)
{
	return DebugFields(name).add("request_id", debug_request_id(message.request_id)).done();
}

} // namespace

// Must equal the bytes encode_body writes. The filter type goes out as a varint but is counted as
// one byte, so the sum holds only while its value fits a one-byte varint.
size_t Subscribe::body_size() const
{
	// priority, group order, forward, the filter type's one byte and the parameter count
	return varint_size(request_id) + namespace_size(track_namespace) + text_size(track_name) + 5;
}

void Subscribe::encode_body(BodyWriter &body) const
{
	// No location or end group is written below, so an absolute filter would give a body without
	// the fields that decode reads after the filter type.
	invariant(!is_absolute(filter_type), "Absolute subscribe not supported");
	body.varint(request_id);
	body.track_namespace(track_namespace);
	body.text(track_name);
	body.byte(subscriber_priority);
	// The group_order field is not consulted, so a message decoded with another order encodes
	// differently from what was read.
	body.byte(static_cast<uint8_t>(GroupOrder::Descending));
	body.byte(1);
	body.varint(static_cast<uint64_t>(filter_type));
	body.no_parameters();
}

Result<Subscribe, DecodeError> Subscribe::decode(Cursor &body, uint64_t)
{
	// Fields are read in the order encode_body writes them and not checked one by one: a failure
	// is kept in the reader, shows through ok() and comes out of finish.
	BodyReader reader(body);
	Subscribe message;
	message.request_id = reader.varint();
	message.track_namespace = reader.track_namespace();
	message.track_name = reader.text();
	message.subscriber_priority = reader.byte();
	message.group_order = reader.group_order();
	const uint8_t forward = reader.byte();
	// A forward of 1 passes, 0 fails as Unsupported and 2 or more as InvalidValue. Testing ok()
	// first keeps the zero case from judging a byte that was never read properly.
	if (reader.ok() && forward == 0)
		reader.fail(DecodeError::Unsupported);
	else if (forward > 1)
		reader.fail(DecodeError::InvalidValue);
	message.filter_type = reader.filter_type();
	// The location has to be consumed even though it is dropped, or the parameters would be read
	// from its bytes. An AbsoluteRange then has an end group to step over, while an AbsoluteStart
	// goes straight on to the parameters.
	if (reader.ok() && is_absolute(message.filter_type))
		reader.location();
	if (reader.ok() && message.filter_type == FilterType::AbsoluteRange)
		reader.varint();
	reader.parameters();
	return reader.finish(std::move(message));
}

// Expires counts as one byte because encode_body writes it as the varint 0; a real expiry would
// need its own varint_size here.
size_t SubscribeOk::body_size() const
{
	// expires, group order, content exists, parameter count
	return varint_size(request_id) + varint_size(track_alias) + 4;
}

void SubscribeOk::encode_body(BodyWriter &body) const
{
	body.varint(request_id);
	body.varint(track_alias);
	body.varint(0);
	body.byte(static_cast<uint8_t>(GroupOrder::Descending));
	// With this flag at 0 no largest location follows, which is how decode knows whether to read
	// one.
	body.byte(0);
	body.no_parameters();
}

Result<SubscribeOk, DecodeError> SubscribeOk::decode(Cursor &body, uint64_t)
{
	BodyReader reader(body);
	SubscribeOk message;
	message.request_id = reader.varint();
	message.track_alias = reader.varint();
	// The read happens inside the comparison, so expires is consumed whatever its value, and the
	// reads after a failure go on until finish reports it.
	if (reader.varint() != 0)
		reader.fail(DecodeError::Unsupported);
	// The group order is stepped over without a look at its value, and the struct has no field for
	// it.
	reader.byte();
	if (reader.flag())
		reader.location();
	reader.parameters();
	return reader.finish(message);
}

// Shared by the error answers built on this struct; a derived type adds its id and the framed
// encode.
size_t RequestError::body_size() const
{
	return varint_size(request_id) + varint_size(error_code) + text_size(reason_phrase);
}

void RequestError::encode_body(BodyWriter &body) const
{
	body.varint(request_id);
	body.varint(error_code);
	body.text(reason_phrase);
}

// Returns the base alone, so that each derived decode can wrap it in its own type.
Result<RequestError, DecodeError> RequestError::decode_fields(Cursor &body)
{
	BodyReader reader(body);
	RequestError fields;
	fields.request_id = reader.varint();
	fields.error_code = reader.varint();
	fields.reason_phrase = reader.text();
	return reader.finish(std::move(fields));
}

std::string RequestError::debug(std::string_view name) const
{
	return DebugFields(name)
		.add("request_id", debug_request_id(request_id))
		.add("error_code", error_code)
		.add("reason_phrase", debug_text(reason_phrase))
		.done();
}

Result<SubscribeError, DecodeError> SubscribeError::decode(Cursor &body, uint64_t)
{
	auto fields = decode_fields(body);
	if (!fields)
		return std::move(fields).error();
	// Aggregate initialisation moves the decoded base into the derived type, which has no fields
	// of its own.
	return SubscribeError{std::move(fields).value()};
}

// Unlike in Subscribe, a forward of 0 is accepted here and kept in the message, as are the start
// location and end group. The parameters are read but not kept.
Result<SubscribeUpdate, DecodeError> SubscribeUpdate::decode(Cursor &body, uint64_t)
{
	BodyReader reader(body);
	SubscribeUpdate message;
	message.request_id = reader.varint();
	message.subscription_request_id = reader.varint();
	message.start_location = reader.location();
	message.end_group = reader.varint();
	message.subscriber_priority = reader.byte();
	message.forward = reader.flag();
	reader.parameters();
	return reader.finish(message);
}

// Has to follow encode_body field by field: three varints and the reason text, with no fixed bytes
// to add.
size_t PublishDone::body_size() const
{
	return varint_size(request_id) + varint_size(status_code) + varint_size(stream_count) +
	       text_size(reason_phrase);
}

void PublishDone::encode_body(BodyWriter &body) const
{
	body.varint(request_id);
	body.varint(status_code);
	body.varint(stream_count);
	body.text(reason_phrase);
}

Result<PublishDone, DecodeError> PublishDone::decode(Cursor &body, uint64_t)
{
	BodyReader reader(body);
	PublishDone message;
	message.request_id = reader.varint();
	message.status_code = reader.varint();
	message.stream_count = reader.varint();
	message.reason_phrase = reader.text();
	return reader.finish(std::move(message));
}

Result<GoAway, DecodeError> GoAway::decode(Cursor &body, uint64_t)
{
	BodyReader reader(body);
	GoAway message;
	message.new_session_uri = reader.text();
	return reader.finish(std::move(message));
}

// Shows the values the message holds, so group_order may differ from the Descending that
// encode_body sends.
std::string debug_string(const Subscribe &message)
{
	return DebugFields("Subscribe")
		.add("request_id", debug_request_id(message.request_id))
		.add("track_namespace", debug_namespace(message.track_namespace))
		.add("track_name", debug_text(message.track_name))
		.add("subscriber_priority", message.subscriber_priority)
		.add("group_order", debug_string(message.group_order))
		.add("filter_type", debug_string(message.filter_type))
		.done();
}

std::string debug_string(const SubscribeOk &message)
{
	return DebugFields("SubscribeOk")
		.add("request_id", debug_request_id(message.request_id))
		.add("track_alias", message.track_alias)
		.done();
}

// The name is passed in because the base prints the fields and cannot tell which answer it belongs
// to.
std::string debug_string(const SubscribeError &message)
{
	return message.debug("SubscribeError");
}

std::string debug_string(const SubscribeUpdate &message)
{
	return DebugFields("SubscribeUpdate")
		.add("request_id", debug_request_id(message.request_id))
		.add("subscription_request_id", debug_request_id(message.subscription_request_id))
		.add("start_location", debug_string(message.start_location))
		.add("end_group", message.end_group)
		.add("subscriber_priority", message.subscriber_priority)
		.add("forward", message.forward ? "true" : "false")
		.done();
}

std::string debug_string(const PublishDone &message)
{
	return DebugFields("PublishDone")
		.add("request_id", debug_request_id(message.request_id))
		.add("status_code", message.status_code)
		.add("stream_count", message.stream_count)
		.add("reason_phrase", debug_text(message.reason_phrase))
		.done();
}

std::string debug_string(const GoAway &message)
{
	return DebugFields("GoAway").add("new_session_uri", debug_text(message.new_session_uri)).done();
}

// This overload and those below are told apart by the Id in the type; two aliases with the same Id
// would be one type and their overloads would clash.
std::string debug_string(const PublishNamespaceOk &message)
{
	return debug_request_message("PublishNamespaceOk", message);
}

std::string debug_string(const Unsubscribe &message)
{
	return debug_request_message("Unsubscribe", message);
}

std::string debug_string(const SubscribeNamespaceOk &message)
{
	return debug_request_message("SubscribeNamespaceOk", message);
}

std::string debug_string(const UnsubscribeNamespace &message)
{
	return debug_request_message("UnsubscribeNamespace", message);
}

// The number appears as request_id although it is a limit here.
std::string debug_string(const MaxRequestId &message)
{
	return debug_request_message("MaxRequestId", message);
}

std::string debug_string(const FetchCancel &message)
{
	return debug_request_message("FetchCancel", message);
}

std::string debug_string(const RequestsBlocked &message)
{
	return debug_request_message("RequestsBlocked", message);
}

} // namespace moq_lite::ietf
