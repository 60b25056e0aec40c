# The scenario scripts' cases that cannot be set up here (no other account
# to run as, no folder on a disk): each is named as it is left out, the
# cases that can run still run, and a scenario that left one out ends as
# skipped, naming it (exit 77, which CTest takes for a skip where the test
# has SKIP_RETURN_CODE 77), never as passed. A case that fails ends the
# scenario before that. Sourced.
#   skip_case WHAT (WHY)   notes a case left out: "skipped: WHAT (WHY)"
#   end_scenario [WORDS]   the end of a scenario whose cases that ran
#                          passed: exit 77 naming the cases left out, if
#                          any; else "PASS" (and WORDS) and exit 0
skipped_cases=()
skip_case() {
  echo "skipped: $*"
  skipped_cases+=("$*")
}
end_scenario() {
  if [ ${#skipped_cases[@]} -gt 0 ]; then
    echo "SKIPPED: the cases that ran passed; left out, as they cannot be set up here:"
    printf '  %s\n' "${skipped_cases[@]}"
    exit 77
  fi
  echo "PASS${1:+ $1}"
  exit 0
}
