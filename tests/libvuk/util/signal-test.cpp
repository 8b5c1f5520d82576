// Signals: connecting, emitting, changes during emission, nested emissions, reference-keeping
// connections and global callbacks.
#include <gtest/gtest.h>

#include "libvuk/util/bmem.h"
#include "libvuk/util/signal.h"
#include "tests/libvuk/log-capture.hpp"

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// What a test observes: the order of the calls, and the handler for callbacks that change
// connections while an emission runs.
struct recorder {
	std::vector<std::string> calls;
	signal_handler *handler = nullptr;
};

// Its address is the data pointer of a connection, so it has to stay in place for as long as a
// signal can reach that connection.
struct listener {
	recorder *rec;
	std::string name;
	// May be empty, in which case the callback only records the call.
	std::function<void(listener *, calldata *)> action;
};

void on_signal(void *data, calldata *params)
{
	auto *self = static_cast<listener *>(data);
	// The name is recorded before the action runs, so calls from an emission nested in the action
	// appear after it.
	self->rec->calls.push_back(self->name);
	if (self->action)
		self->action(self, params);
}

void on_global(void *data, const char *signal_name, calldata *params)
{
	auto *self = static_cast<listener *>(data);
	// The signal name is added, as in "g:ping", because one global connection receives different
	// signals.
	self->rec->calls.push_back(self->name + ":" + signal_name);
	if (self->action)
		self->action(self, params);
}

// Gives each test a new handler with two declared signals and no connections. The listeners are
// locals of the test body and are gone by TearDown, so nothing may be emitted there.
class Signal : public ::testing::Test {
      protected:
	recorder rec;
	signal_handler *handler = nullptr;

	void SetUp() override
	{
		handler = signal_handler_create();
		ASSERT_NE(handler, nullptr);
		rec.handler = handler;
		ASSERT_TRUE(signal_handler_add(handler, "void ping(ptr source)"));
		ASSERT_TRUE(signal_handler_add(handler, "void pong()"));
	}
	void TearDown() override { signal_handler_destroy(handler); }

	void emit(const char *signal = "ping")
	{
		calldata data;
		calldata_init(&data);
		signal_handler_signal(handler, signal, &data);
		calldata_free(&data);
	}

	std::vector<std::string> take_calls()
	{
		std::vector<std::string> calls = std::move(rec.calls);
		// A moved-from vector is valid but its contents are unspecified, so it is cleared before
		// the next emission adds to it.
		rec.calls.clear();
		return calls;
	}
};

using strings = std::vector<std::string>;

} // namespace

TEST_F(Signal, OrdinaryConnectionIsMadeOnce)
{
	listener a{&rec, "a", nullptr};
	signal_handler_connect(handler, "ping", on_signal, &a);
	// The same callback with the same data is already connected, so this adds nothing, and a
	// single disconnect is enough below.
	signal_handler_connect(handler, "ping", on_signal, &a);
	emit();
	EXPECT_EQ(take_calls(), (strings{"a"}));

	signal_handler_disconnect(handler, "ping", on_signal, &a);
	emit();
	EXPECT_TRUE(take_calls().empty());
}

TEST_F(Signal, CallbacksReadAndWriteThePack)
{
	listener a{&rec, "a", [](listener *, calldata *params) {
			   calldata_set_float(params, "volume", calldata_float(params, "volume") * 2);
		   }};
	signal_handler_connect(handler, "ping", on_signal, &a);

	calldata data;
	calldata_init(&data);
	calldata_set_float(&data, "volume", 0.25);
	signal_handler_signal(handler, "ping", &data);
	// 0.25 and 0.5 have exact binary forms, so a plain equality check works.
	EXPECT_EQ(calldata_float(&data, "volume"), 0.5);
	calldata_free(&data);
}

TEST_F(Signal, DisconnectDuringEmissionMarksAndErasesAtTheEnd)
{
	listener c{&rec, "c", nullptr};
	listener b{&rec, "b", nullptr};
	// Runs first and disconnects both itself and the next listener while the handler is still
	// going through the list.
	listener a{&rec, "a", [&](listener *self, calldata *) {
			   signal_handler_disconnect(rec.handler, "ping", on_signal, self);
			   signal_handler_disconnect(rec.handler, "ping", on_signal, &b);
		   }};
	signal_handler_connect(handler, "ping", on_signal, &a);
	signal_handler_connect(handler, "ping", on_signal, &b);
	signal_handler_connect(handler, "ping", on_signal, &c);

	// b was disconnected before its turn; c is not skipped by the removals.
	emit();
	EXPECT_EQ(take_calls(), (strings{"a", "c"}));
	emit();
	EXPECT_EQ(take_calls(), (strings{"c"}));
}

TEST_F(Signal, ConnectionMadeDuringEmissionRunsInTheSameEmission)
{
	listener late{&rec, "late", nullptr};
	listener a{&rec, "a",
		   [&](listener *, calldata *) { signal_handler_connect(rec.handler, "ping", on_signal, &late); }};
	signal_handler_connect(handler, "ping", on_signal, &a);
	emit();
	// The new connection goes to the end of the list, which the running loop has not reached yet.
	EXPECT_EQ(take_calls(), (strings{"a", "late"}));
}

TEST_F(Signal, RemoveCurrentStillWorksAfterANestedEmission)
{
	listener inner{&rec, "inner", nullptr};
	listener outer{&rec, "outer", [&](listener *, calldata *) {
			       calldata data;
			       calldata_init(&data);
			       signal_handler_signal(rec.handler, "pong", &data);
			       calldata_free(&data);
			       // The nested emission had inner as its current connection. Once it ends, outer
			       // has to be current again, otherwise this would remove the wrong one or none.
			       signal_handler_remove_current();
		       }};
	signal_handler_connect(handler, "ping", on_signal, &outer);
	signal_handler_connect(handler, "pong", on_signal, &inner);

	emit();
	EXPECT_EQ(take_calls(), (strings{"outer", "inner"}));
	emit();
	EXPECT_TRUE(take_calls().empty());
	emit("pong");
	// The connection on pong was not the one removed.
	EXPECT_EQ(take_calls(), (strings{"inner"}));
}

TEST_F(Signal, NestedEmissionOfTheSameSignalErasesOnlyWhenTheOutermostEnds)
{
	int depth = 0;
	listener b{&rec, "b", nullptr};
	listener c{&rec, "c", nullptr};
	listener a{&rec, "a", [&](listener *self, calldata *) {
			   // The counter is not lowered again, so only the first call emits. The nested call
			   // sees 1 and disconnects instead of recursing further.
			   if (depth++ == 0) {
				   calldata data;
				   calldata_init(&data);
				   signal_handler_signal(rec.handler, "ping", &data);
				   calldata_free(&data);
			   } else {
				   signal_handler_disconnect(rec.handler, "ping", on_signal, self);
			   }
		   }};
	signal_handler_connect(handler, "ping", on_signal, &a);
	signal_handler_connect(handler, "ping", on_signal, &b);
	signal_handler_connect(handler, "ping", on_signal, &c);

	// The outer loop still reaches b after the nested emission has marked a.
	emit();
	// The first a belongs to the outer emission, and "a", "b", "c" to the nested one, which marks
	// a. The last "b", "c" are the rest of the outer loop. Erasing a when the nested emission ends
	// would shift the list under the outer loop and could make it skip b.
	EXPECT_EQ(take_calls(), (strings{"a", "a", "b", "c", "b", "c"}));
	emit();
	EXPECT_EQ(take_calls(), (strings{"b", "c"}));
}

TEST_F(Signal, UndeclaredSignalsAreIgnoredAndOnlyConnectingWarns)
{
	log_capture log;
	listener a{&rec, "a", nullptr};
	emit("nothing");
	signal_handler_disconnect(handler, "nothing", on_signal, &a);
	// Emitting and disconnecting an unknown signal leave no log entry, unlike the connection
	// attempt below.
	EXPECT_TRUE(log.lines.empty());

	signal_handler_connect(handler, "nothing", on_signal, &a);
	EXPECT_EQ(log.texts(LOG_WARNING), (strings{"signal_handler_connect: signal 'nothing' not found"}));
}

TEST_F(Signal, DeclaringASignalTwiceKeepsTheFirst)
{
	log_capture log;
	// ping was declared in SetUp. Different parameters do not make it another signal.
	EXPECT_FALSE(signal_handler_add(handler, "void ping(int other)"));
	EXPECT_EQ(log.texts(LOG_WARNING), (strings{"Signal declaration 'ping' exists"}));

	// A name cannot begin with a digit, so this fails in parsing and is logged as an error, not as
	// a duplicate.
	EXPECT_FALSE(signal_handler_add(handler, "void 5()"));
	EXPECT_EQ(log.texts(LOG_ERROR), (strings{"Signal declaration invalid: void 5()"}));
}

TEST_F(Signal, ADeclaredSignalWithoutConnectionsReachesOnlyTheGlobalCallbacks)
{
	listener g{&rec, "g", nullptr};
	signal_handler_connect_global(handler, on_global, &g);
	emit("pong");
	emit("nothing");
	// pong reaches the global callback without any connection of its own, but the undeclared name
	// does not.
	EXPECT_EQ(take_calls(), (strings{"g:pong"}));
}

TEST_F(Signal, GlobalCallbacksSeeEverySignalAfterItsConnections)
{
	listener a{&rec, "a", nullptr};
	listener g{&rec, "g", nullptr};
	signal_handler_connect(handler, "ping", on_signal, &a);
	signal_handler_connect_global(handler, on_global, &g);
	// A repeated global connection is ignored like an ordinary one, so each signal is reported
	// once.
	signal_handler_connect_global(handler, on_global, &g);
	emit("ping");
	emit("pong");
	EXPECT_EQ(take_calls(), (strings{"a", "g:ping", "g:pong"}));

	signal_handler_disconnect_global(handler, on_global, &g);
	emit();
	EXPECT_EQ(take_calls(), (strings{"a"}));
}

TEST_F(Signal, GlobalCallbackThatRemovesItselfIsErasedAfterTheLoop)
{
	listener g2{&rec, "g2", nullptr};
	listener g1{&rec, "g1", [&](listener *self, calldata *) {
			    signal_handler_disconnect_global(rec.handler, on_global, self);
			    signal_handler_disconnect_global(rec.handler, on_global, &g2);
		    }};
	listener g3{&rec, "g3", nullptr};
	signal_handler_connect_global(handler, on_global, &g1);
	signal_handler_connect_global(handler, on_global, &g2);
	signal_handler_connect_global(handler, on_global, &g3);

	emit();
	// g2 is disconnected before its turn and is not called, and g3 is not skipped although two
	// entries before it were removed.
	EXPECT_EQ(take_calls(), (strings{"g1:ping", "g3:ping"}));
	emit();
	EXPECT_EQ(take_calls(), (strings{"g3:ping"}));
}

// Outside an emission a repeated connection is ignored, but here the callback that is running gets
// a second entry. The running loop reaches that entry too, so one emission calls it twice, and the
// counter keeps the second call from adding a third.
TEST_F(Signal, GlobalCallbackReconnectingItselfAddsASecondConnection)
{
	int calls = 0;
	listener g{&rec, "g", [&](listener *self, calldata *) {
			   if (calls++ == 0)
				   signal_handler_connect_global(rec.handler, on_global, self);
		   }};
	signal_handler_connect_global(handler, on_global, &g);
	emit();
	EXPECT_EQ(take_calls(), (strings{"g:ping", "g:ping"}));
}

TEST_F(Signal, RemoveCurrentInsideAGlobalCallback)
{
	listener g{&rec, "g", [](listener *, calldata *) { signal_handler_remove_current(); }};
	signal_handler_connect_global(handler, on_global, &g);
	emit();
	emit();
	// One call for two emissions: the removal also works for the global list.
	EXPECT_EQ(take_calls(), (strings{"g:ping"}));
}

TEST(SignalReferences, ReferenceKeepingConnectionsKeepTheHandlerAlive)
{
	// Comparing the number of live allocations with this value shows whether the handler has been
	// freed.
	long baseline = bnum_allocs();
	recorder rec;
	listener a{&rec, "a", nullptr};
	signal_handler *handler = signal_handler_create();
	ASSERT_TRUE(signal_handler_add(handler, "void ping()"));

	signal_handler_connect_ref(handler, "ping", on_signal, &a);
	// Unlike ordinary connections, these are not merged: the same pair is connected twice, and
	// each connection holds a reference.
	signal_handler_connect_ref(handler, "ping", on_signal, &a);
	// Gives up only the creator's reference. The two connections keep the handler usable for the
	// calls below.
	signal_handler_destroy(handler);
	EXPECT_GT(bnum_allocs(), baseline);

	signal_handler_signal(handler, "ping", nullptr);
	EXPECT_EQ(rec.calls, (strings{"a", "a"}));

	signal_handler_disconnect(handler, "ping", on_signal, &a);
	EXPECT_GT(bnum_allocs(), baseline);
	// Each disconnect removes one of the two connections. This one drops the last reference and
	// frees the handler, so the pointer must not be used afterwards.
	signal_handler_disconnect(handler, "ping", on_signal, &a);
	EXPECT_EQ(bnum_allocs(), baseline);
}

TEST(SignalReferences, RemoveCurrentReleasesTheLastReferenceAfterTheEmission)
{
	long baseline = bnum_allocs();
	recorder rec;
	listener a{&rec, "a", [](listener *, calldata *) { signal_handler_remove_current(); }};
	listener b{&rec, "b", nullptr};
	signal_handler *handler = signal_handler_create();
	ASSERT_TRUE(signal_handler_add(handler, "void ping()"));
	signal_handler_connect_ref(handler, "ping", on_signal, &a);
	// An ordinary connection holds no reference, so after the destroy below a alone keeps the
	// handler alive.
	signal_handler_connect(handler, "ping", on_signal, &b);
	signal_handler_destroy(handler);

	signal_handler_signal(handler, "ping", nullptr);
	// a gives up the last reference during its call, yet b still runs. The handler therefore has
	// to last until the loop has ended, and the count below shows that it is freed by the time the
	// emission returns.
	EXPECT_EQ(rec.calls, (strings{"a", "b"}));
	EXPECT_EQ(bnum_allocs(), baseline);
}

TEST(SignalReferences, ConnectingToAMissingSignalTakesNoReference)
{
	long baseline = bnum_allocs();
	log_capture log;
	recorder rec;
	listener a{&rec, "a", nullptr};
	signal_handler *handler = signal_handler_create();
	signal_handler_connect_ref(handler, "missing", on_signal, &a);
	signal_handler_destroy(handler);
	// A reference taken for the failed connection would have kept the handler allocated here.
	EXPECT_EQ(bnum_allocs(), baseline);
}

TEST(SignalReferences, NullHandlerIsIgnored)
{
	signal_handler_destroy(nullptr);
	EXPECT_FALSE(signal_handler_add(nullptr, "void x()"));
	signal_handler_connect(nullptr, "x", on_signal, nullptr);
	signal_handler_signal(nullptr, "x", nullptr);
	signal_handler_connect_global(nullptr, on_global, nullptr);
	signal_handler_disconnect_global(nullptr, on_global, nullptr);
	// Outside an emission there is no current connection, so the call has nothing to remove.
	signal_handler_remove_current();
}

TEST(SignalThreads, EmissionsFromSeveralThreadsReachEveryConnection)
{
	signal_handler *handler = signal_handler_create();
	ASSERT_TRUE(signal_handler_add(handler, "void tick()"));
	std::atomic<int> count{0};
	auto callback = [](void *data, calldata *) { static_cast<std::atomic<int> *>(data)->fetch_add(1); };
	signal_handler_connect(handler, "tick", callback, &count);
	signal_handler_connect_global(
		handler,
		[](void *data, const char *, calldata *) { static_cast<std::atomic<int> *>(data)->fetch_add(1); },
		&count);

	std::vector<std::thread> threads;
	for (int t = 0; t < 4; t++)
		threads.emplace_back([&] {
			for (int i = 0; i < 1000; i++)
				signal_handler_signal(handler, "tick", nullptr);
		});
	for (auto &thread : threads)
		thread.join();

	// 4 threads times 1000 emissions, each reaching the ordinary and the global callback: 8000.
	EXPECT_EQ(count.load(), 8000);
	signal_handler_destroy(handler);
}

// Each declaration text is parsed once for the process and shared by every handler declaring it.
TEST(SignalDeclarations, ATextSharedByHandlersDeclaresOnEachAndIsParsedOnce)
{
	recorder rec;
	listener a{&rec, "a", nullptr};
	listener b{&rec, "b", nullptr};
	signal_handler *first = signal_handler_create();
	signal_handler *second = signal_handler_create();
	ASSERT_TRUE(signal_handler_add(first, "void shared_signal(ptr source, string name)"));
	ASSERT_TRUE(signal_handler_add(second, "void shared_signal(ptr source, string name)"));
	signal_handler_connect(first, "shared_signal", on_signal, &a);
	signal_handler_connect(second, "shared_signal", on_signal, &b);

	signal_handler_signal(second, "shared_signal", nullptr);
	signal_handler_signal(first, "shared_signal", nullptr);
	// Emitting on the second handler first gives b before a, so sharing the declaration does not
	// mix the connections of the two handlers.
	EXPECT_EQ(rec.calls, (strings{"b", "a"}));
	signal_handler_destroy(first);
	signal_handler_destroy(second);
}

TEST(SignalDeclarations, DifferentTextsOfOneNameAreOneSignal)
{
	log_capture log;
	signal_handler *handler = signal_handler_create();
	ASSERT_TRUE(signal_handler_add(handler, "void renamed_thing(ptr source)"));
	// The wider spacing and the other parameters make this a different text, but it parses to the
	// same name and is refused.
	EXPECT_FALSE(signal_handler_add(handler, "void   renamed_thing(string new_name, string prev_name)"));
	EXPECT_FALSE(signal_handler_add(handler, "void renamed_thing(ptr source)"));
	// A longer name that merely starts with an existing one is a signal of its own.
	EXPECT_TRUE(signal_handler_add(handler, "void renamed_thing2(ptr source)"));
	EXPECT_EQ(log.texts(LOG_WARNING),
		  (strings{"Signal declaration 'renamed_thing' exists", "Signal declaration 'renamed_thing' exists"}));
	signal_handler_destroy(handler);
}

TEST(SignalDeclarations, EveryDeclarationOfABadOrWarningTextLogsAgain)
{
	// Defining TWICE a second time draws a warning from the parser but does not spoil the
	// declaration after it, so adding it still succeeds.
	const char *warning_text = "#define TWICE\n#define TWICE\nvoid warned_signal()";
	log_capture log;
	signal_handler *handlers[2] = {signal_handler_create(), signal_handler_create()};
	for (signal_handler *handler : handlers) {
		EXPECT_TRUE(signal_handler_add(handler, warning_text));
		EXPECT_FALSE(signal_handler_add(handler, "void 6()"));
	}
	EXPECT_EQ(log.texts(LOG_ERROR),
		  (strings{"Signal declaration invalid: void 6()", "Signal declaration invalid: void 6()"}));
	std::vector<std::string> warnings;
	for (const std::string &text : log.texts(LOG_WARNING))
		if (text.rfind("Errors/warnings for '#define TWICE", 0) == 0)
			warnings.push_back(text);
	// One warning for each handler: the second declaration repeats the message although the text
	// was seen before.
	EXPECT_EQ(warnings.size(), 2u);
	EXPECT_EQ(warnings[0], warnings[1]);
	for (signal_handler *handler : handlers)
		signal_handler_destroy(handler);
}

TEST(SignalDeclarations, ANewTextLeavesTheCountOfAllocationsAsItWas)
{
	long baseline = bnum_allocs();
	signal_handler *handler = signal_handler_create();
	// No other test may declare this text. If it had already been parsed, the first parse, which
	// is what this test is about, would not happen here.
	ASSERT_TRUE(signal_handler_add(handler, "void counted_signal_never_seen_before(int value)"));
	signal_handler_destroy(handler);
	// The parsed declaration is kept for later handlers, but it must not show in the count, or
	// leak checks like those above would fail on the first use of a text.
	EXPECT_EQ(bnum_allocs(), baseline);
}

TEST(SignalDeclarations, ThreadsDeclaringTheSameNewTextsAllSucceed)
{
	std::vector<std::string> texts;
	for (int i = 0; i < 50; i++)
		texts.push_back("void raced_" + std::to_string(i) + "(ptr source)");
	std::atomic<int> declared{0};
	std::vector<std::thread> threads;
	for (int t = 0; t < 4; t++)
		threads.emplace_back([&] {
			// Every thread has its own handler, so no declaration is a duplicate and all should
			// succeed. What the threads compete for is the first parse of each shared text.
			signal_handler *handler = signal_handler_create();
			for (const std::string &text : texts)
				declared += signal_handler_add(handler, text.c_str()) ? 1 : 0;
			signal_handler_destroy(handler);
		});
	for (auto &thread : threads)
		thread.join();
	// 4 threads times 50 texts.
	EXPECT_EQ(declared.load(), 200);
}
