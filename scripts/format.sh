#!/usr/bin/env bash
# Applies .clang-format to every C and C++ file of the tree; with --check, changes nothing and
# names the files that differ from it (non-zero exit status when there is one).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

mode=apply
if [[ ${1:-} == --check ]]; then
	mode=check
fi

mapfile -d '' files < <(find bench frontend fuzz libvuk platform plugins tests -type f -not -path '*/node_modules/*' \
	\( -name '*.c' -o -name '*.cpp' -o -name '*.h' -o -name '*.hpp' \) -print0 | sort -z)

if [[ $mode == apply ]]; then
	printf '%s\0' "${files[@]}" | xargs -0 -n 50 -P "$(nproc)" clang-format -i --style=file
	exit 0
fi

# --dry-run -Werror names each differing file with its first differing lines and fails on it.
printf '%s\0' "${files[@]}" | xargs -0 -n 20 -P "$(nproc)" clang-format --dry-run -Werror --ferror-limit=3 --style=file
