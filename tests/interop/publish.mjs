// Publishes a broadcast as the ecosystem's browser publisher does: a picture drawn in a canvas and
// a tone, encoded with WebCodecs, their frames in hang's legacy container and a catalog that hang's
// schema accepts, whose sections carry no priority.
import * as Catalog from "@moq/hang/catalog";
import * as Container from "@moq/hang/container";
import * as Moq from "@moq/lite";
import { connect } from "/connection.mjs";

const width = 320;
const height = 240;
const framerate = 30;
// The picture is this colour all over.
const colour = [255, 128, 0];

async function videoEncoderConfig() {
	const base = { width, height, framerate, bitrate: 1_000_000, latencyMode: "realtime" };
	for (const config of [
		{ ...base, codec: "avc1.42001f", avc: { format: "annexb" } },
		{ ...base, codec: "vp8" },
	]) {
		if ((await VideoEncoder.isConfigSupported(config)).supported) return config;
	}
	throw new Error("this Chromium encodes neither H.264 nor VP8");
}

// A track that writes each keyframe's frames in a group of their own.
class GroupWriter {
	track;
	group;
	write(payload, timestamp, keyframe) {
		if (!this.track) return false;
		if (keyframe || !this.group) {
			this.group?.close();
			this.group = this.track.appendGroup();
		}
		this.group.writeFrame(Container.Legacy.encodeFrame(payload, timestamp));
		return true;
	}
}

export async function run(config) {
	const videoConfig = await videoEncoderConfig();
	const catalog = Catalog.RootSchema.parse({
		video: {
			renditions: {
				video: { codec: videoConfig.codec, container: { kind: "legacy" }, codedWidth: width, codedHeight: height, framerate },
			},
		},
		audio: {
			renditions: { audio: { codec: "opus", container: { kind: "legacy" }, sampleRate: 48000, numberOfChannels: 1 } },
		},
	});
	const connection = await connect(config);
	const broadcast = new Moq.Broadcast();
	connection.publish(Moq.Path.from(config.broadcast), broadcast);

	const video = new GroupWriter();
	const audio = new GroupWriter();
	const result = { version: connection.version, videoCodec: videoConfig.codec, videoPublished: 0, audioPublished: 0 };
	let keyframeWanted = true;
	(async () => {
		for (;;) {
			const request = await broadcast.requested();
			if (!request) return;
			if (request.track.name === "catalog.json") request.track.writeJson(catalog);
			else if (request.track.name === "video") {
				video.track = request.track;
				video.group = undefined;
				keyframeWanted = true;
			} else if (request.track.name === "audio") audio.track = request.track;
			else request.track.close(new Error("not found"));
		}
	})();

	const videoEncoder = new VideoEncoder({
		output: (chunk) => {
			const payload = new Uint8Array(chunk.byteLength);
			chunk.copyTo(payload);
			if (video.write(payload, chunk.timestamp, chunk.type === "key")) result.videoPublished++;
		},
		error: (error) => (result.videoError = String(error)),
	});
	videoEncoder.configure(videoConfig);
	const audioEncoder = new AudioEncoder({
		output: (chunk) => {
			const payload = new Uint8Array(chunk.byteLength);
			chunk.copyTo(payload);
			if (audio.write(payload, chunk.timestamp, true)) result.audioPublished++;
		},
		error: (error) => (result.audioError = String(error)),
	});
	audioEncoder.configure({ codec: "opus", sampleRate: 48000, numberOfChannels: 1, bitrate: 64000 });

	const canvas = new OffscreenCanvas(width, height);
	const context = canvas.getContext("2d");
	context.fillStyle = `rgb(${colour.join(",")})`;
	const start = performance.now();
	const end = start + config.seconds * 1000;
	let stopped = false;
	if (config["stop-file"]) fetch("/stop").then(() => (stopped = true), () => {});
	let frames = 0;
	let samples = 0;
	while (performance.now() < end && !stopped) {
		const now = performance.now();
		const timestamp = Math.round((now - start) * 1000);
		context.fillRect(0, 0, width, height);
		const frame = new VideoFrame(canvas, { timestamp });
		videoEncoder.encode(frame, { keyFrame: keyframeWanted || frames % framerate === 0 });
		keyframeWanted = false;
		frame.close();
		frames++;
		// The tone's samples up to now, in 20 ms pieces.
		while ((samples + 960) / 48 <= now - start) {
			const tone = new Float32Array(960);
			for (let i = 0; i < tone.length; i++) tone[i] = 0.2 * Math.sin((2 * Math.PI * 440 * (samples + i)) / 48000);
			audioEncoder.encode(
				new AudioData({ format: "f32", sampleRate: 48000, numberOfFrames: 960, numberOfChannels: 1, timestamp: Math.round((samples * 1000) / 48), data: tone }),
			);
			samples += 960;
		}
		await new Promise((resolve) => setTimeout(resolve, 1000 / framerate));
	}
	await videoEncoder.flush();
	await audioEncoder.flush();
	broadcast.close();
	connection.close();
	return result;
}
