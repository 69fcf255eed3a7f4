#!/usr/bin/env bash
# The installed package as an outside project meets it: installs the build into a fresh prefix, checks
# that every installed header compiles on its own with only the prefix on the include path, then
# builds and runs examples/host against the prefix.
#   check.sh BUILD_DIR SOURCE_DIR CXX_COMPILER "CXX_FLAGS"
set -euo pipefail
build=$1 source=$2 cxx=$3 flags=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null

include="$work/prefix/include/drive"
headers="$work/prefix/share/drive/drive-headers.txt"
[ -s "$headers" ] || { echo "no header list in the package"; exit 1; }
failed=0
while read -r header; do
  [ -f "$include/$header" ] || { echo "listed but not installed: $header"; failed=1; continue; }
  # shellcheck disable=SC2086
  if ! echo "#include \"$header\"" | "$cxx" -std=c++20 $flags -fsyntax-only -I "$include" -x c++ - 2>"$work/err"; then
    echo "$header does not compile alone against the installed headers:"; head -5 "$work/err"; failed=1
  fi
done <"$headers"
installed=$(cd "$include" && find . -name '*.h' | sed 's|^\./||' | sort)
if [ "$installed" != "$(sort "$headers")" ]; then
  echo "installed headers that are not on the list:"; comm -23 <(echo "$installed") <(sort "$headers"); failed=1
fi
[ "$failed" = 0 ] || exit 1

cmake -S "$source/examples/host" -B "$work/host" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$work/host" >/dev/null
cd "$work"
./host/drive_host "$work/progress.db"
# A second run finds the progress of the first.
./host/drive_host "$work/progress.db" | grep -q "the choice of mode is open"
