#!/usr/bin/env bash
# Runs the vxbase tool: GUID round trips, the version, and that bad input
# fails with a message on stderr and exit code 2.
set -uo pipefail
tool=$1
failures=0
err=$(mktemp)
trap 'rm -f "$err"' EXIT

fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# expect_out EXPECTED ARGS...: exit 0, stdout EXPECTED, nothing on stderr.
expect_out() {
  local expected=$1; shift
  local out
  out=$("$tool" "$@" 2>"$err"); local rc=$?
  [ $rc -eq 0 ] || fail "vxbase $*: exit $rc"
  [ "$out" = "$expected" ] || fail "vxbase $*: printed '$out', expected '$expected'"
  [ ! -s "$err" ] || fail "vxbase $*: wrote to stderr: $(cat "$err")"
}

# expect_bad ARGS...: exit 2, a message on stderr, nothing on stdout.
expect_bad() {
  local out
  out=$("$tool" "$@" 2>"$err"); local rc=$?
  [ $rc -eq 2 ] || fail "vxbase $*: exit $rc, expected 2"
  [ -s "$err" ] || fail "vxbase $*: no message on stderr"
  [ -z "$out" ] || fail "vxbase $*: printed '$out'"
}

expect_out 6ch1202l8hrmd24platspnfevs guid encode '{00112233-4455-6677-8899-AABBCCDDEEFF}'
expect_out 6ch1202l8hrmd24platspnfevs guid encode 00112233-4455-6677-8899-aabbccddeeff
expect_out '{00112233-4455-6677-8899-AABBCCDDEEFF}' guid decode 6ch1202l8hrmd24platspnfevs
expect_out 00000000000000000000000000 guid encode '{00000000-0000-0000-0000-000000000000}'
expect_out '{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}' guid decode vvvvvvvvvvvvvvvvvvvvvvvvvs
expect_out 7.419.7 version

text=$("$tool" guid new) || fail "guid new"
[[ $text =~ ^[0-9a-v]{26}$ ]] || fail "guid new printed '$text'"
braced=$("$tool" guid decode "$text") || fail "guid decode of a new GUID text"
expect_out "$text" guid encode "$braced"
[[ $("$tool" guid new --braced) =~ ^\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\}$ ]] ||
  fail "guid new --braced"

"$tool" --help >/dev/null 2>"$err" || fail "--help exits non-zero"
"$tool" --help | grep -q guid || fail "--help does not list guid"

expect_bad
expect_bad nonsense
expect_bad guid
expect_bad guid decode
expect_bad guid decode 6ch1202l8hrmd24platspnfev                  # 25 characters
expect_bad guid decode 6ch1202l8hrmd24platspnfevs0                # 27 characters
expect_bad guid decode 6CH1202L8HRMD24PLATSPNFEVS                 # upper case
expect_bad guid decode 6ch1202l8hrmd24platspnfevw                 # outside the alphabet
expect_bad guid decode 6ch1202l8hrmd24platspnfevt                 # low bits of the last set
expect_bad guid encode 00112233-4455-6677-8899-AABBCCDDEEF        # short
expect_bad guid encode '{00112233-4455-6677-8899-AABBCCDDEEFG}'   # not hex
expect_bad guid encode '{00112233+4455-6677-8899-AABBCCDDEEFF}'   # wrong separator
expect_bad guid encode '{00112233-4455-6677-8899-AABBCCDDEEFF'    # one brace

if [ $failures -ne 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "all passed"
