// Connects the page to the relay the way the ecosystem's client does, held to one transport.
import * as Moq from "@moq/lite";

export async function connect(config) {
	if (config.transport === "websocket") {
		// The client races WebTransport against WebSocket; without WebTransport only WebSocket runs.
		globalThis.WebTransport = undefined;
		return Moq.Connection.connect(new URL(config.relay), { websocket: { delay: 0 } });
	}
	return Moq.Connection.connect(new URL(config.relay), { websocket: { enabled: false } });
}

// Resolves after the milliseconds, or with the promise's value when it comes first.
export function within(promise, milliseconds) {
	return Promise.race([promise, new Promise((resolve) => setTimeout(() => resolve(undefined), milliseconds))]);
}
