// Runs one page of the MoQ interop test in headless Chromium: serves the page and the installed
// packages on loopback (bare imports through an import map), waits for the page's result and
// prints it as one JSON line. It ends by itself when the page reports or its time is up.
//
// node browser-run.mjs --page watch|publish --relay URL --broadcast PATH --transport webtransport|websocket
//                      --seconds N [--chromium PATH] [--enough-video N --enough-audio N] [--stop-file PATH]
// The watch page ends once it has the frames asked for; the publish page once the stop file exists.
import { spawn } from "node:child_process";
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { dirname, extname, join, normalize, relative, sep } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const modules = join(here, "node_modules");

function options() {
	const given = { chromium: "chromium", seconds: "20" };
	const args = process.argv.slice(2);
	for (let i = 0; i + 1 < args.length; i += 2) given[args[i].replace(/^--/, "")] = args[i + 1];
	for (const required of ["page", "relay", "broadcast", "transport"])
		if (!given[required]) throw new Error(`--${required} is required`);
	return given;
}

// The file a package's export target names, under the conditions a browser module meets.
function exportTarget(target) {
	if (typeof target === "string") return target;
	if (Array.isArray(target)) return target.map(exportTarget).find(Boolean);
	if (target && typeof target === "object")
		for (const condition of ["browser", "import", "module", "default"])
			if (condition in target) {
				const found = exportTarget(target[condition]);
				if (found) return found;
			}
	return undefined;
}

// Every specifier of the package, "name" and "name/sub", mapped to its file's URL.
function packageEntries(name, folder) {
	const manifest = JSON.parse(readFileSync(join(folder, "package.json"), "utf8"));
	const url = "/" + relative(here, folder).split(sep).join("/");
	const entries = { [`${name}/`]: `${url}/` };
	let exported = manifest.exports;
	if (typeof exported === "string" || Array.isArray(exported) || (exported && !Object.keys(exported)[0]?.startsWith(".")))
		exported = { ".": exported };
	if (exported) {
		for (const [key, target] of Object.entries(exported)) {
			const file = exportTarget(target);
			if (key.includes("*") || !file) continue;
			entries[key === "." ? name : `${name}/${key.slice(2)}`] = `${url}/${file.replace(/^\.\//, "")}`;
		}
	} else {
		entries[name] = `${url}/${(manifest.module || manifest.main || "index.js").replace(/^\.\//, "")}`;
	}
	return entries;
}

// The packages one node_modules folder holds, scoped names included.
function packagesIn(folder) {
	if (!existsSync(folder)) return [];
	const found = [];
	for (const entry of readdirNames(folder)) {
		if (entry.startsWith(".")) continue;
		if (entry.startsWith("@")) {
			for (const inner of readdirNames(join(folder, entry))) found.push([`${entry}/${inner}`, join(folder, entry, inner)]);
		} else {
			found.push([entry, join(folder, entry)]);
		}
	}
	return found.filter(([, path]) => existsSync(join(path, "package.json")));
}

function readdirNames(folder) {
	return existsSync(folder) && statSync(folder).isDirectory() ? readdirSync(folder) : [];
}

// Node's lookup as an import map: the top-level packages for everyone, and for each package the
// ones its own node_modules holds in front of those its parents see.
function importMap() {
	const map = { imports: {}, scopes: {} };
	const visit = (folder, visible) => {
		for (const [name, path] of packagesIn(join(folder, "node_modules")))
			visible = { ...visible, ...packageEntries(name, path) };
		return visible;
	};
	const top = visit(here, {});
	map.imports = top;
	const walk = (folder, inherited) => {
		for (const [, path] of packagesIn(join(folder, "node_modules"))) {
			const visible = visit(path, inherited);
			map.scopes["/" + relative(here, path).split(sep).join("/") + "/"] = visible;
			walk(path, visible);
		}
	};
	walk(here, top);
	return map;
}

const types = { ".js": "text/javascript", ".mjs": "text/javascript", ".json": "application/json", ".html": "text/html", ".wasm": "application/wasm" };

function page(config) {
	return `<!doctype html><meta charset="utf-8"><title>interop</title>
<script type="importmap">${JSON.stringify(importMap())}</script>
<script type="module">
const config = ${JSON.stringify(config)};
const send = (path, body) => fetch(path, { method: "POST", body: JSON.stringify(body) });
for (const level of ["log", "warn", "error", "debug"]) {
	const original = console[level];
	console[level] = (...args) => { original(...args); send("/log", { level, text: args.map(String).join(" ") }).catch(() => {}); };
}
try {
	const run = (await import("/${config.page}.mjs")).run;
	await send("/result", await run(config));
} catch (error) {
	await send("/result", { error: String(error && error.stack || error) });
}
</script>`;
}

function serve(config, onResult) {
	return createServer((request, response) => {
		const url = new URL(request.url, "http://127.0.0.1");
		if (request.method === "POST") {
			let body = "";
			request.on("data", (chunk) => (body += chunk));
			request.on("end", () => {
				response.end();
				if (url.pathname === "/result") onResult(JSON.parse(body));
				else if (process.env.INTEROP_VERBOSE) process.stderr.write(`page: ${body}\n`);
			});
			return;
		}
		// Answered once the stop file exists: the page's sign to end before its time is up.
		if (url.pathname === "/stop") {
			const answer = () => {
				if (config["stop-file"] && existsSync(config["stop-file"])) response.end();
				else setTimeout(answer, 100);
			};
			answer();
			return;
		}
		if (url.pathname === "/") {
			response.writeHead(200, { "Content-Type": "text/html" });
			response.end(page(config));
			return;
		}
		const path = normalize(join(here, decodeURIComponent(url.pathname)));
		if (!path.startsWith(here + sep)) {
			response.writeHead(403).end();
			return;
		}
		// Packages import "./x" for "./x.js" and "./dir" for "./dir/index.js": send the browser to the
		// file, so that the module's own URL resolves its neighbours.
		if (!existsSync(path) || statSync(path).isDirectory()) {
			const candidate = [".js", "/index.js"].find((suffix) => existsSync(path + suffix));
			if (!candidate) {
				response.writeHead(404).end();
				return;
			}
			response.writeHead(302, { Location: url.pathname + candidate }).end();
			return;
		}
		response.writeHead(200, { "Content-Type": types[extname(path)] || "application/octet-stream" });
		response.end(readFileSync(path));
	});
}

const config = options();
const seconds = Number(config.seconds);
const profile = mkdtempSync(join(tmpdir(), "vuk-interop-chromium-"));
let browser;
let finished = false;

function finish(result) {
	if (finished) return;
	finished = true;
	process.stdout.write(JSON.stringify(result) + "\n");
	if (browser && browser.exitCode === null) process.kill(-browser.pid, "SIGKILL");
	rmSync(profile, { recursive: true, force: true });
	process.exit(0);
}

const server = serve({ ...config, seconds }, finish);
server.listen(0, "127.0.0.1", () => {
	const origin = `http://127.0.0.1:${server.address().port}/`;
	browser = spawn(
		config.chromium,
		[
			"--headless=new",
			"--no-sandbox",
			"--disable-gpu",
			"--no-first-run",
			"--no-default-browser-check",
			"--disable-extensions",
			"--disable-background-networking",
			"--disable-component-update",
			"--disable-sync",
			"--use-fake-ui-for-media-stream",
			`--user-data-dir=${profile}`,
			origin,
		],
		{ detached: true, stdio: ["ignore", "ignore", process.env.INTEROP_VERBOSE ? "inherit" : "ignore"] },
	);
	browser.on("exit", (code) => finish({ error: `chromium ended before the page reported (exit ${code})` }));
});
// The page has its own time; this bounds a browser that never loads it.
setTimeout(() => finish({ error: `no result within ${seconds + 60} s` }), (seconds + 60) * 1000);
