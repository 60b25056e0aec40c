#!/usr/bin/env bash
# VESK_JOBS sets how many jobs the build and the tests of scripts/test.sh
# run (the number of processors when it is unset): test.sh and build.sh run
# over stand-ins for cmake and ctest that write down their arguments, and
# an install step that does nothing. A build that fails stops test.sh with
# the build's own message in its output, before any test runs.
#   JobsTest.sh SOURCE_DIR
set -u
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree/scripts" "$work/bin"
cp "$src/scripts/test.sh" "$src/scripts/build.sh" "$work/tree/scripts/"
printf '#!/bin/sh\nexit 0\n' >"$work/tree/scripts/install-deps.sh"
for tool in cmake ctest; do
  printf '#!/bin/sh\necho "$*" >>"%s/%s.args"\n' "$work" "$tool" >"$work/bin/$tool"
done
# With VESK_STANDIN_FAIL set, the stand-in's build fails as a full disk makes it.
printf 'case "$*" in *--build*) if [ -n "${VESK_STANDIN_FAIL:-}" ]; then echo "fatal error: No space left on device"; exit 1; fi;; esac\n' \
  >>"$work/bin/cmake"
chmod +x "$work/tree/scripts/install-deps.sh" "$work/bin/cmake" "$work/bin/ctest"
export PATH="$work/bin:$PATH"
# The stand-in tree has only the release build's folder; the suite may be
# running in the sanitizer build, whose settings would lead test.sh there.
unset VESK_SANITIZE VESK_BUILD_DIR

failed=0
# case name | VESK_JOBS ("-" for unset) | jobs expected
while IFS='|' read -r name jobs expected; do
  rm -f "$work/cmake.args" "$work/ctest.args"
  mkdir -p "$work/tree/build-release"
  if [ "$jobs" = - ]; then
    (unset VESK_JOBS; "$work/tree/scripts/test.sh") >/dev/null 2>&1
  else
    VESK_JOBS=$jobs "$work/tree/scripts/test.sh" >/dev/null 2>&1
  fi
  build=$(grep -c -- "--build .* --parallel $expected\( \|$\)" "$work/cmake.args" 2>/dev/null)
  tests=$(grep -c -- "--parallel $expected\( \|$\)" "$work/ctest.args" 2>/dev/null)
  if [ "$build" != 1 ] || [ "$tests" != 1 ]; then
    echo "FAIL: $name: expected $expected jobs; cmake got: $(cat "$work/cmake.args" 2>/dev/null | tr '\n' ';')" \
      "ctest got: $(cat "$work/ctest.args" 2>/dev/null)"
    failed=1
  fi
done <<TABLE
VESK_JOBS=1 builds and tests one at a time|1|1
VESK_JOBS=5 builds and tests five at a time|5|5
unset, as many as there are processors|-|$(nproc)
TABLE

rm -f "$work/ctest.args"
out=$(VESK_STANDIN_FAIL=1 "$work/tree/scripts/test.sh" 2>&1)
rc=$?
if [ "$rc" = 0 ] || ! grep -q "No space left on device" <<<"$out" || [ -e "$work/ctest.args" ]; then
  echo "FAIL: a failed build: exit $rc, tests run: $([ -e "$work/ctest.args" ] && echo yes || echo no), output: $out"
  failed=1
fi
exit "$failed"
