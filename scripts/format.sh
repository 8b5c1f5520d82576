#!/usr/bin/env bash
# Applies .clang-format to every C and C++ file of the tree; with --check, changes nothing and
# lists the files that differ from it (exit status 1 when there is one).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

mode=apply
if [[ ${1:-} == --check ]]; then
	mode=check
fi

mapfile -d '' files < <(find bench frontend libvuk platform plugins tests -type f \
	\( -name '*.c' -o -name '*.cpp' -o -name '*.h' -o -name '*.hpp' \) -print0 | sort -z)

if [[ $mode == apply ]]; then
	printf '%s\0' "${files[@]}" | xargs -0 -n 50 -P "$(nproc)" clang-format -i --style=file
	exit 0
fi

differing=0
for file in "${files[@]}"; do
	if ! clang-format --style=file "$file" | cmp -s - "$file"; then
		echo "differs from .clang-format: $file (make format applies it)"
		differing=1
	fi
done
exit $differing
