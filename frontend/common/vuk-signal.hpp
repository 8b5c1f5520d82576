// One connection to a core signal, cut when the holder is destroyed, reassigned or told to.
#pragma once

#include "libvuk/util/signal.h"

class VUKSignal {
      public:
	VUKSignal() = default;
	VUKSignal(signal_handler *handler, const char *signal, signal_callback callback, void *data)
	{
		Connect(handler, signal, callback, data);
	}
	~VUKSignal() { Disconnect(); }
	VUKSignal(VUKSignal &&other) noexcept
	    : handler(other.handler), signal(other.signal), callback(other.callback), data(other.data)
	{
		other.handler = nullptr;
		other.signal = nullptr;
		other.callback = nullptr;
		other.data = nullptr;
	}
	VUKSignal(const VUKSignal &) = delete;
	VUKSignal &operator=(const VUKSignal &) = delete;

	// The signal name is kept by pointer: pass a literal.
	void Connect(signal_handler *newHandler, const char *newSignal, signal_callback newCallback, void *newData)
	{
		Disconnect();
		handler = newHandler;
		signal = newSignal;
		callback = newCallback;
		data = newData;
		signal_handler_connect_ref(handler, signal, callback, data);
	}

	// Harmless on an empty connection and from inside the signal's own callback.
	void Disconnect()
	{
		if (handler)
			signal_handler_disconnect(handler, signal, callback, data);
		handler = nullptr;
		signal = nullptr;
		callback = nullptr;
		data = nullptr;
	}

      private:
	signal_handler *handler = nullptr;
	const char *signal = nullptr;
	signal_callback callback = nullptr;
	void *data = nullptr;
};
