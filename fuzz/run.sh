#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one for a bounded time on its seed corpus.
#   fuzz/run.sh                 every target, FUZZ_SECONDS (default 60) each
#   fuzz/run.sh settings dump   only those targets
# Environment: FUZZ_SECONDS (time per target), FUZZ_BUILD_DIR (default build-fuzz), CC / CXX (default
# clang-14 / clang++-14). Exits 1 when any target finds a crash, a sanitizer report, a leak, an input that
# runs past the time limit, or a broken property; the input that did it is left in
# <build>/fuzz-artifacts/, and can be replayed by running the target with that file as its argument.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${FUZZ_SECONDS:-60}"
build="${FUZZ_BUILD_DIR:-build-fuzz}"
export CC="${CC:-clang-14}" CXX="${CXX:-clang++-14}"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORVEL_FUZZ=ON -DTORVEL_BUILD_GUI=OFF \
  -DTORVEL_BUILD_TESTS=OFF -DTORVEL_WERROR=ON >"$build.configure.log" 2>&1 || {
  cat "$build.configure.log" >&2
  exit 1
}
rm -f "$build.configure.log"
cmake --build "$build" --target fuzz -j"$(nproc)"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for dir in fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi

mkdir -p "$build/fuzz-artifacts"
failed=()
for t in "${targets[@]}"; do
  exe="$build/bin/fuzz_$t"
  [ -x "$exe" ] || { echo "fuzz: no target $t" >&2; exit 2; }
  # New inputs go to a working corpus in the build folder; the seeds in the repository stay as they are.
  work="$build/fuzz-corpus/$t"
  mkdir -p "$work"
  echo "=== fuzz_$t: ${seconds}s"
  if ! "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 -print_final_stats=1 \
      -artifact_prefix="$build/fuzz-artifacts/$t-" "$work" "fuzz/corpus/$t" >"$build/fuzz-$t.log" 2>&1; then
    failed+=("$t")
    tail -n 60 "$build/fuzz-$t.log"
  else
    grep -E '^(stat::number_of_executed_units|stat::new_units_added)' "$build/fuzz-$t.log" || true
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: FAILED: ${failed[*]} (inputs in $build/fuzz-artifacts/)" >&2
  exit 1
fi
echo "fuzz: all ${#targets[@]} targets ran ${seconds}s each without a finding"
