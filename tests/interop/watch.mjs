// Watches a broadcast with the ecosystem's subscriber: reads the first catalog with hang's schema,
// decodes the video with WebCodecs and counts the audio frames the subscriber hands out.
import * as Catalog from "@moq/hang/catalog";
import * as Container from "@moq/hang/container";
import * as Moq from "@moq/lite";
import { connect, within } from "/connection.mjs";

function bytesOfHex(hex) {
	const bytes = new Uint8Array(hex.length / 2);
	for (let i = 0; i < bytes.length; i++) bytes[i] = parseInt(hex.slice(2 * i, 2 * i + 2), 16);
	return bytes;
}

// The colour at the middle of each eighth of the picture's width, a quarter down.
function samplePixels(frame) {
	const canvas = new OffscreenCanvas(frame.displayWidth, frame.displayHeight);
	const context = canvas.getContext("2d");
	context.drawImage(frame, 0, 0);
	const y = Math.floor(frame.displayHeight / 4);
	const pixels = [];
	for (let bar = 0; bar < 8; bar++) {
		const x = Math.floor(((bar + 0.5) * frame.displayWidth) / 8);
		pixels.push(Array.from(context.getImageData(x, y, 1, 1).data.slice(0, 3)));
	}
	return pixels;
}

async function watchVideo(broadcast, name, config, until, enough, result) {
	const decoderConfig = {
		codec: config.codec,
		codedWidth: config.codedWidth,
		codedHeight: config.codedHeight,
		optimizeForLatency: true,
	};
	if (config.description) decoderConfig.description = bytesOfHex(config.description);
	const support = await VideoDecoder.isConfigSupported(decoderConfig);
	if (!support.supported) throw new Error(`this Chromium cannot decode ${config.codec}`);
	const decoder = new VideoDecoder({
		output: (frame) => {
			result.videoDecoded++;
			if (result.videoDecoded === 10) {
				result.width = frame.displayWidth;
				result.height = frame.displayHeight;
				result.pixels = samplePixels(frame);
			}
			frame.close();
		},
		error: (error) => (result.videoErrors = String(error)),
	});
	decoder.configure(decoderConfig);
	const track = broadcast.subscribe(name, 60);
	const format = new Container.Legacy.Format();
	while (Date.now() < until) {
		const group = await within(Promise.race([track.nextGroupOrdered(), enough.reached]), until - Date.now());
		if (!group) break;
		for (let first = true; Date.now() < until; first = false) {
			const data = await within(Promise.race([group.readFrame(), enough.reached]), until - Date.now());
			if (!data) break;
			for (const media of format.decode(data)) {
				result.videoReceived++;
				enough.check(result);
				decoder.decode(
					new EncodedVideoChunk({ type: first ? "key" : "delta", timestamp: media.timestamp, data: media.payload }),
				);
			}
		}
	}
	track.close();
	await decoder.flush().catch(() => {});
	decoder.close();
}

async function watchAudio(broadcast, name, until, enough, result) {
	const track = broadcast.subscribe(name, 80);
	const format = new Container.Legacy.Format();
	const timestamps = [];
	while (Date.now() < until) {
		const data = await within(Promise.race([track.readFrame(), enough.reached]), until - Date.now());
		if (!data) break;
		for (const media of format.decode(data)) timestamps.push(media.timestamp);
		result.audioReceived = timestamps.length;
		enough.check(result);
	}
	track.close();
	result.audioReceived = timestamps.length;
	// Frames are of one duration: the smallest step between neighbours; a longer step lost frames.
	const steps = timestamps.slice(1).map((t, i) => t - timestamps[i]);
	const duration = Math.min(...steps.filter((step) => step > 0));
	result.audioFrameDuration = duration;
	result.audioLost = steps.reduce((lost, step) => lost + Math.max(0, Math.round(step / duration) - 1), 0);
	result.audioOutOfOrder = steps.filter((step) => step <= 0).length;
}

// Resolves "reached" (with nothing, which ends the reads) once both tracks gave the frames asked for:
// the watch ends there rather than at its time limit.
function enoughFrames(video, audio) {
	let reach;
	const reached = new Promise((resolve) => (reach = resolve));
	return {
		reached,
		check: (result) => {
			if (result.videoReceived >= video && result.audioReceived >= audio) reach(undefined);
		},
	};
}

export async function run(config) {
	const connection = await connect(config);
	const broadcast = connection.consume(Moq.Path.from(config.broadcast));
	const catalogTrack = broadcast.subscribe("catalog.json", 100);
	const first = await within(catalogTrack.readJson(), 20000);
	if (!first) throw new Error("no catalog within 20 s");
	const catalog = Catalog.RootSchema.parse(first);
	const result = {
		version: connection.version,
		firstCatalog: first,
		videoReceived: 0,
		videoDecoded: 0,
		audioReceived: 0,
	};
	const video = Object.entries(catalog.video?.renditions ?? {})[0];
	const audio = Object.entries(catalog.audio?.renditions ?? {})[0];
	if (!video) throw new Error(`the first catalog lists no video: ${JSON.stringify(first)}`);
	result.videoCodec = video[1].codec;
	result.audioCodec = audio?.[1].codec;
	const until = Date.now() + config.seconds * 1000;
	const enough = enoughFrames(
		Number(config["enough-video"] ?? Infinity),
		audio ? Number(config["enough-audio"] ?? Infinity) : 0,
	);
	await Promise.all([
		watchVideo(broadcast, video[0], video[1], until, enough, result),
		audio ? watchAudio(broadcast, audio[0], until, enough, result) : undefined,
	]);
	connection.close();
	return result;
}
