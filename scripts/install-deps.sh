#!/usr/bin/env bash
# Installs every Debian 12 package that building, testing and running vuk needs.
# Idempotent: packages already present are left alone.
set -euo pipefail

packages=(
	# toolchain and test frameworks
	build-essential cmake ninja-build pkg-config git locales ccache clang-format
	libgtest-dev libgmock-dev libbenchmark-dev
	# core library
	libjansson-dev uthash-dev zlib1g-dev
	libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev
	# graphics back-end (headless EGL with Mesa's software renderer)
	libegl-dev libgl-dev libgles-dev libx11-dev libegl-mesa0 libgl1-mesa-dri mesa-utils
	# front end (its three fonts come from fonts-open-sans at build time)
	fonts-open-sans qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-tools-dev qt6-tools-dev-tools
	libqt6svg6 qt6-qpa-plugins libgl1-mesa-dev
	# the browser panels' engine (the vuk-browser module is left out without it)
	qt6-webengine-dev
	libcurl4-gnutls-dev nlohmann-json3-dev libmbedtls-dev libb2-dev
	xvfb xauth
	# the notification area the tray tests run under Xvfb
	libxcb1-dev
	# MoQ module
	libasio-dev libngtcp2-dev libngtcp2-crypto-gnutls-dev libgnutls28-dev
	libnghttp3-dev libspdlog-dev libfmt-dev
	# the text sources (Pango over HarfBuzz, fontconfig and FreeType) and the X screen and window capture
	libpango1.0-dev fonts-dejavu-core libxcb-shm0-dev libxcb-xfixes0-dev libxcb-composite0-dev libxcb-randr0-dev
	libxcb-damage0-dev
	# audio monitoring (the server only for the tests, which start a private one)
	libpulse-dev pulseaudio
	# keeping the machine awake: the session bus library, and a private bus for its tests
	libdbus-1-3 dbus-daemon
	# the stress run of the tests (make test-stress), and the threads of a program a test gave up on
	stress-ng gdb
	# the benchmarks' moving source file and their baseline of the same decode, overlay and encode
	ffmpeg
	# the MoQ interop test: headless Chromium, and Node.js to serve its page (npm below)
	chromium nodejs
	# the libFuzzer programs of fuzz/ (make fuzz); the replay of their corpora builds without them
	clang libclang-rt-14-dev
)

missing=()
for package in "${packages[@]}"; do
	if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
		missing+=("$package")
	fi
done

# Some Node.js builds bring npm along; Debian's own packages it apart.
if ! command -v npm >/dev/null 2>&1; then
	missing+=(npm)
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
	sudo_cmd=(sudo)
fi

if [ ${#missing[@]} -gt 0 ]; then
	echo "install-deps: installing ${missing[*]}"
	export DEBIAN_FRONTEND=noninteractive
	"${sudo_cmd[@]}" apt-get update -q
	"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The interop test's JavaScript packages, at the versions its lock file pins. Without them (no
# registry in reach) that test skips itself, so a failure here stops nothing else.
interop="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/interop"
if [ ! -f "$interop/node_modules/.package-lock.json" ] ||
	[ "$interop/package-lock.json" -nt "$interop/node_modules/.package-lock.json" ]; then
	echo "install-deps: installing the interop test's npm packages"
	(cd "$interop" && npm ci --no-audit --no-fund --loglevel=error) ||
		echo "install-deps: the npm packages could not be installed; the interop test will be skipped"
fi
