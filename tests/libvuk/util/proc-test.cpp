// Procedures: declaring, calling with inputs and outputs, duplicates and nested calls.
#include <gtest/gtest.h>

#include "libvuk/util/proc.h"
#include "tests/libvuk/log-capture.hpp"

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Counts its runs through the data pointer given at registration, and answers by writing "return"
// into the same pack that carried the input.
void double_value(void *data, calldata *params)
{
	++*static_cast<int *>(data);
	calldata_set_int(params, "return", calldata_int(params, "value") * 2);
}

// Needs no data, so the tests register it with a null pointer.
void negate(void *, calldata *params)
{
	calldata_set_int(params, "return", -calldata_int(params, "value"));
}

} // namespace

TEST(Proc, CallRunsTheProcedureWithItsDataAndReturnsOutputsInThePack)
{
	int calls = 0;
	proc_handler *handler = proc_handler_create();
	proc_handler_add(handler, "int double_value(int value)", double_value, &calls);

	calldata data;
	calldata_init(&data);
	calldata_set_int(&data, "value", 21);
	EXPECT_TRUE(proc_handler_call(handler, "double_value", &data));
	EXPECT_EQ(calldata_int(&data, "return"), 42);
	EXPECT_EQ(calls, 1);
	calldata_free(&data);
	proc_handler_destroy(handler);
}

TEST(Proc, SecondProcedureOfANameIsRefusedAndTheFirstStays)
{
	log_capture log;
	int calls = 0;
	proc_handler *handler = proc_handler_create();
	proc_handler_add(handler, "int f(int value)", double_value, &calls);
	proc_handler_add(handler, "int f(int value)", negate, nullptr);
	// The declarations are identical and only the callbacks differ, so the name alone decides the
	// refusal.
	EXPECT_EQ(log.texts(LOG_WARNING), (std::vector<std::string>{"Procedure 'f' already exists"}));

	calldata data;
	calldata_init(&data);
	calldata_set_int(&data, "value", 3);
	proc_handler_call(handler, "f", &data);
	// 3 doubled is 6, whereas negate would have given -3, so the result tells which callback
	// stayed registered.
	EXPECT_EQ(calldata_int(&data, "return"), 6);
	calldata_free(&data);
	proc_handler_destroy(handler);
}

TEST(Proc, UndeclaredOrInvalidProceduresAreNotCalled)
{
	log_capture log;
	proc_handler *handler = proc_handler_create();
	// Calling an unknown name answers false without a log entry, and the null pack does no harm
	// because no callback runs.
	EXPECT_FALSE(proc_handler_call(handler, "missing", nullptr));
	EXPECT_TRUE(log.lines.empty());

	// The return type is missing, so the declaration does not parse: it is logged as an error and
	// "f" stays unknown to the next call.
	proc_handler_add(handler, "f(int value)", negate, nullptr);
	EXPECT_EQ(log.texts(LOG_ERROR), (std::vector<std::string>{"Function declaration invalid: f(int value)"}));
	EXPECT_FALSE(proc_handler_call(handler, "f", nullptr));

	EXPECT_FALSE(proc_handler_call(nullptr, "f", nullptr));
	proc_handler_add(nullptr, "void f()", negate, nullptr);
	proc_handler_destroy(nullptr);
	proc_handler_destroy(handler);
}

// The outer procedure calls back into the handler that is running it. Four threads do this at
// once, so a handler that kept a plain lock during the callback would hang here.
TEST(Proc, ProcedureMayCallAnotherOfTheSameHandlerFromSeveralThreads)
{
	struct context {
		proc_handler *handler;
		std::atomic<int> calls{0};
	} ctx;
	ctx.handler = proc_handler_create();
	proc_handler_add(ctx.handler, "int negate(int value)", negate, nullptr);
	proc_handler_add(
		ctx.handler, "int outer(int value)",
		[](void *data, calldata *params) {
			auto *self = static_cast<context *>(data);
			self->calls.fetch_add(1);
			// The same pack is handed on, so the "return" that negate writes is the one the
			// original caller reads.
			proc_handler_call(self->handler, "negate", params);
		},
		&ctx);

	std::vector<std::thread> threads;
	for (int t = 0; t < 4; t++)
		threads.emplace_back([&ctx, t] {
			for (int i = 0; i < 200; i++) {
				calldata data;
				calldata_init(&data);
				calldata_set_int(&data, "value", t);
				proc_handler_call(ctx.handler, "outer", &data);
				// Each thread uses its own number and its own pack, so a result from another
				// thread would show up as a wrong value.
				EXPECT_EQ(calldata_int(&data, "return"), -t);
				calldata_free(&data);
			}
		});
	for (auto &thread : threads)
		thread.join();

	// 4 threads times 200 rounds. The counter is atomic because the callbacks overlap.
	EXPECT_EQ(ctx.calls.load(), 800);
	proc_handler_destroy(ctx.handler);
}
