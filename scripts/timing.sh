# The wall times of a build-and-test run, printed when the run ends (however it ends): each build's
# and the tests', and the five slowest build steps and tests. Steps are read from the lines each build
# wrote since it began (its .ninja_log: a step skipped as up to date is not counted), tests from ctest's
# LastTest.log (a test run again appears again). The lists are cut with awk, which reads all its
# input: head would leave early, sort would die of SIGPIPE and, under pipefail, fail the whole run.
timing_builds=()
timing_tests_dir=""
timing_tests_began=""

# timed_build DIR [cmake --build options...]: cmake --build DIR, its wall time and new steps noted.
timed_build() {
  local dir=$1 began status=0
  began=$(date +%s)
  cmake --build "$@" || status=$?
  # A build that failed is reported too, up to its failure.
  timing_builds+=("$dir:$began:$(date +%s)")
  return "$status"
}

# timing_tests_start DIR: the tests of build DIR start now.
timing_tests_start() {
  timing_tests_dir=$1
  timing_tests_began=$(date +%s)
  rm -f "$1/Testing/Temporary/LastTest.log"
}

timing_report() {
  local status=$? entry dir began ended
  {
    echo "== wall times"
    for entry in "${timing_builds[@]}"; do
      IFS=: read -r dir began ended <<<"$entry"
      printf 'build %-40s %6d s\n' "${dir#"$root/"}" $((ended - began))
    done
    [ -n "$timing_tests_began" ] && printf 'tests %-40s %6d s\n' "${timing_tests_dir#"$root/"}" $(($(date +%s) - timing_tests_began))
    for entry in "${timing_builds[@]}"; do
      IFS=: read -r dir began ended <<<"$entry"
      echo "slowest steps of ${dir#"$root/"} (wall seconds):"
      # .ninja_log: a header line, then start and end in milliseconds, the output's mtime in
      # nanoseconds, the output and a hash; a step of this build wrote its output after it began.
      [ -f "$dir/.ninja_log" ] && awk -F'\t' -v since="${began}000000000" '!/^#/ && $3 >= since + 0 {
        printf "%8.1f  %s\n", ($2 - $1) / 1000, $4 }' "$dir/.ninja_log" | sort -rn | awk 'NR <= 5'
    done
    local log="$timing_tests_dir/Testing/Temporary/LastTest.log"
    if [ -n "$timing_tests_dir" ] && [ -f "$log" ]; then
      echo "slowest tests (wall seconds):"
      awk '/^[0-9]+\/[0-9]+ Test: / { name = $3 } /^Test time = / { printf "%8.1f  %s\n", $4, name }' "$log" |
        sort -rn | awk 'NR <= 5'
    fi
  } >&2
  return "$status"
}
