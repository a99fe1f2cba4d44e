#!/usr/bin/env bash
# Runs the vxbase tool as a real process on real folders: GUID round trips,
# the version, settings, the links and tokens of saved pages, and that bad
# input fails with a message on stderr and the documented exit code.
set -uo pipefail
tool=$1
test_engine=${2:-}
failures=0
err=$(mktemp)
work=$(mktemp -d)
trap 'rm -f "$err"; rm -rf "$work"' EXIT
# Temporary folders of the tool go here, where the tests can see them.
export TMPDIR=$work/tmp
mkdir -p "$TMPDIR"
# The settings file of every run below lives in the work folder, never in the
# user's own data folder.
export HOME=$work/home XDG_DATA_HOME=$work/data
mkdir -p "$HOME"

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

# expect_bad ARGS...: exit 2, a message and the usage on stderr, nothing on
# stdout.
expect_bad() {
  local out
  out=$("$tool" "$@" 2>"$err"); local rc=$?
  [ $rc -eq 2 ] || fail "vxbase $*: exit $rc, expected 2"
  grep -q '^vxbase: ' "$err" || fail "vxbase $*: no message on stderr"
  grep -q '^Usage: vxbase' "$err" || fail "vxbase $*: no usage on stderr"
  [ -z "$out" ] || fail "vxbase $*: printed '$out'"
}

# expect_fail CODE PATTERN ARGS...: exit CODE, nothing on stdout, and a
# message on stderr matching PATTERN (grep -E), or nothing when PATTERN is "".
expect_fail() {
  local code=$1 pattern=$2; shift 2
  local out
  out=$("$tool" "$@" 2>"$err"); local rc=$?
  [ $rc -eq "$code" ] || fail "vxbase $*: exit $rc, expected $code"
  if [ -z "$pattern" ]; then
    [ ! -s "$err" ] || fail "vxbase $*: wrote to stderr: $(cat "$err")"
  else
    grep -qE "$pattern" "$err" || fail "vxbase $*: stderr '$(cat "$err")' does not match '$pattern'"
  fi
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

# Output that cannot be written is a failure, never exit 0; a closed standard
# output is no file for the tool to reuse.
for target in /dev/full closed; do
  if [ $target = closed ]; then "$tool" guid new >&- 2>"$err"; else "$tool" guid new >$target 2>"$err"; fi
  rc=$?
  [ $rc -eq 1 ] && grep -q "^vxbase: the output cannot be written: " "$err" || fail "guid new >$target: exit $rc, $(cat "$err")"
done
"$tool" --help >/dev/null 2>"$err" || fail "--help exits non-zero"
"$tool" --help | grep -q guid || fail "--help does not list guid"

expect_bad
expect_bad nonsense
expect_bad --nonsense
expect_bad settings
expect_bad settings nonsense
expect_bad settings get
expect_bad settings get a b
expect_bad settings set search_max
expect_bad settings set search_max 1 --always
expect_bad settings set search_ 1                                  # no key
expect_bad settings set "search_max" "$(printf '1\n2')"            # two lines
expect_bad settings set search_max "$(head -c 1024 /dev/zero | tr '\0' x)"  # longer than a read returns
expect_bad links
expect_bad links page.html --nonsense
expect_bad tokens
expect_bad search
expect_bad search "" " "
expect_bad search heart --max 0
expect_bad search heart --max many
expect_bad search heart --nonsense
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

# --- settings ---------------------------------------------------------------
settings=$XDG_DATA_HOME/Pelvo/Pelvo.ini
expect_out "$settings" settings path
expect_fail 1 '' settings get tool_test_value                    # none: exit 1, silent
expect_out "" settings set tool_test_value 'a b=c;d'
expect_out 'a b=c;d' settings get tool_test_value
expect_out 'a b=c;d' settings get TOOL_TEST_VALUE                  # names ignore case
expect_out "" settings set tool_test_value new --if-missing
expect_out 'a b=c;d' settings get tool_test_value
expect_out "" settings set tool_test_other 7 --if-missing
expect_out 7 settings get tool_test_other
expect_out "" settings set tool_test_value "$(head -c 1023 /dev/zero | tr '\0' y)"
[ "$("$tool" settings get tool_test_value | wc -c)" -eq 1024 ] || fail "a 1,023-character value did not round-trip"
expect_out "" settings set tool_test_value last
expect_out $'tool_test_value=last\ntool_test_other=7' settings list tool
"$tool" settings list >"$work/list" 2>"$err" || fail "settings list: exit $?"
grep -qx 'tool_test_value=last' "$work/list" || fail "settings list lacks tool_test_value"
grep -q '^\[tool\]' "$settings" || fail "the value is not in $settings"
expect_fail 1 '' settings list no_such_section
# Values the settings file would not read back as given are refused, and
# nothing is written.
before=$(md5sum <"$settings")
for value in "  padded  " " lead" "trail	" '"quoted"' "'single'"; do
  expect_fail 2 "would not read back as given" settings set tool_test_value "$value"
done
expect_out 'last' settings get tool_test_value
expect_out "" settings set tool_test_value 'in "the" middle'
expect_out 'in "the" middle' settings get tool_test_value
# Names the start-up rewrites at every start are refused with the reason.
expect_fail 2 "sets engineDLLs_main at every start" settings set engineDLLs_main /tmp/x.so
expect_fail 2 "at every start" settings set user_IeVersion 5
expect_fail 2 "sets engineDLLs_main at every start" settings set "engineDLLs _main" /tmp/x.so   # the same name to the file
expect_fail 2 "sets engineDLLs_main at every start" settings unset "engineDLLs_ main"
# A read-only command leaves the file as it is, even when the start-up of
# this library would rewrite a module path.
sed -i 's|^main=.*|main=/elsewhere/semain.so|' "$settings"
before=$(md5sum <"$settings")
"$tool" settings get search_max >/dev/null && "$tool" settings list >/dev/null && "$tool" settings list search >/dev/null ||
  fail "read-only settings commands failed"
[ "$(md5sum <"$settings")" = "$before" ] || fail "a read-only settings command changed the settings file"
# unset removes a value; a missing one is exit 1.
expect_out "" settings unset tool_test_other
expect_fail 1 '' settings get tool_test_other
expect_fail 1 '' settings unset tool_test_other
# --defaults: what a fresh file holds, from the library's own start-up.
before=$(md5sum <"$settings")
"$tool" settings list --defaults >"$work/defaults" 2>"$err" || fail "settings list --defaults: $(cat "$err")"
grep -qx 'search_max_results_per_search=20' "$work/defaults" || fail "--defaults lacks search_max_results_per_search=20"
grep -q '^engineDLLs_main=.*/semain.so$' "$work/defaults" || fail "--defaults lacks the main module"
grep -q 'tool_test' "$work/defaults" && fail "--defaults shows the user's own values"
[ "$(md5sum <"$settings")" = "$before" ] || fail "settings list --defaults changed the settings file"
expect_out "" settings set search_max_results_per_search 20

# The defaults come back; values the user added go.
expect_out "" settings restore-defaults
expect_fail 1 '' settings get tool_test_value

# A settings folder that cannot be made: every command names the path and
# the system's reason, reads still answer.
export XDG_DATA_HOME=$work/notafolder
touch "$XDG_DATA_HOME"
expect_fail 1 "notafolder/Pelvo/Pelvo.ini' cannot be written: Not a directory" settings set tool_test_value 1
expect_fail 1 "notafolder/Pelvo/Pelvo.ini' cannot be written: Not a directory" search heart
expect_out 20 settings get search_max_results_per_search
export XDG_DATA_HOME=$work/data

# A settings file that cannot be written: every write says so.
export XDG_DATA_HOME=$work/blocked
mkdir -p "$XDG_DATA_HOME/Pelvo/Pelvo.ini"
expect_fail 1 "Pelvo.ini' cannot be written: it is a folder" settings set tool_test_value 1
expect_fail 1 "Pelvo.ini' cannot be written" settings restore-defaults
# A fifo in its place fails every command at once; a read-only file is
# never rewritten, by root either.
export XDG_DATA_HOME=$work/fifo
mkdir -p "$XDG_DATA_HOME/Pelvo" && mkfifo "$XDG_DATA_HOME/Pelvo/Pelvo.ini"
expect_fail 1 "cannot be written: it is not a regular file" settings set tool_test_value 1
expect_fail 1 "cannot be read: it is not a regular file" settings list
expect_fail 1 "cannot be read: it is not a regular file" settings get search_max
export XDG_DATA_HOME=$work/readonly
mkdir -p "$XDG_DATA_HOME/Pelvo" && printf '[search]\r\nmax=3\r\n' >"$XDG_DATA_HOME/Pelvo/Pelvo.ini"
chmod 444 "$XDG_DATA_HOME/Pelvo/Pelvo.ini"
expect_fail 1 "Pelvo.ini' cannot be written" settings restore-defaults
expect_out "3" settings get search_max
export XDG_DATA_HOME=$work/data

# --- links and tokens of a saved page ----------------------------------------
cat >"$work/page.html" <<'HTML'
<html><head><title>Saved &amp; page</title></head><body>
<a href="https://example.org/doc?id=1&amp;v=2">Heart &amp; <b>attack</b></a>
<a href="/help">Help</a> <a name="top">anchor</a>
<A HREF=abstract2.html>Second
  result</A>
<a href="https://example.org/q?x=%22">Quote "and" \ back</a>
</body></html>
HTML
before=$(md5sum <"$work/page.html")
expect_out '#  TITLE               URL
1  Heart & attack      https://example.org/doc?id=1&v=2
2  Second result       abstract2.html
3  Quote "and" \ back  https://example.org/q?x=%22' links "$work/page.html"
expect_out '[
  {"url": "https://example.org/doc?id=1&v=2", "title": "Heart & attack"},
  {"url": "abstract2.html", "title": "Second\n  result"},
  {"url": "https://example.org/q?x=%22", "title": "Quote \"and\" \\ back"}
]' links --json "$work/page.html"
"$tool" tokens "$work/page.html" >"$work/tokens" 2>"$err" || fail "tokens: exit $?"
[ "$(sed -n '1,5p' "$work/tokens")" = '<html>
<head>
<title>
"Saved & page"
</title>' ] || fail "tokens: $(head -5 "$work/tokens")"
grep -qFx '"Second\n  result"' "$work/tokens" || fail "tokens: a text token spans lines"
[ "$("$tool" tokens --json "$work/page.html" | head -3)" = '[
  {"tag": "html"},
  {"tag": "head"},' ] || fail "tokens --json"
[ "$(md5sum <"$work/page.html")" = "$before" ] || fail "links or tokens changed the page"
# The table is valid UTF-8: Windows-1252 bytes converted, titles cut by
# characters, control characters and line breaks escaped.
printf '<a href="https://x.org/1">caf\xe9 \x93quoted\x94&nbsp;end</a>\n' >"$work/text.html"
printf '<a href="https://x.org/2\nsplit">\x1b[31mred\x07 bell</a>\n' >>"$work/text.html"
printf '<a href="https://x.org/3">%s</a>\n' "$(printf 'é%.0s' $(seq 100))" >>"$work/text.html"
"$tool" links "$work/text.html" >"$work/text.out" 2>"$err" || fail "links of text.html: $(cat "$err")"
iconv -f UTF-8 -t UTF-8 "$work/text.out" >/dev/null 2>&1 || fail "the table is not valid UTF-8"
grep -q $'\x1b\|\x07' "$work/text.out" && fail "control characters reached the output raw"
[ "$(wc -l <"$work/text.out")" -eq 4 ] || fail "a line break in a URL split a row: $(cat "$work/text.out")"
grep -qF 'café “quoted” end' "$work/text.out" || fail "Windows-1252 text not converted: $(sed -n 2p "$work/text.out")"
grep -qE '\\x1b\[31mred\\x07 bell +https://x.org/2\\nsplit' "$work/text.out" || fail "escapes: $(sed -n 3p "$work/text.out")"
grep -qF "$(printf 'é%.0s' $(seq 69))...  https://x.org/3" "$work/text.out" || fail "long title cut: $(sed -n 4p "$work/text.out")"
# Bidirectional controls (here U+202E, U+2066, U+200F) are escaped too: in
# the table as \uHHHH, in JSON as the JSON escape of the same character.
printf '<a href="https://x.org/\xe2\x80\xaecod.exe">A \xe2\x81\xa6B\xe2\x80\x8f</a>\n' >"$work/bidi.html"
out=$("$tool" links "$work/bidi.html" 2>"$err") || fail "links of bidi.html: $(cat "$err")"
grep -qF -e $'\xe2\x80\xae' -e $'\xe2\x81\xa6' -e $'\xe2\x80\x8f' <<<"$out" && fail "bidirectional controls reached the table raw"
grep -qF 'A \u2066B\u200f  https://x.org/\u202ecod.exe' <<<"$out" || fail "bidi escapes: $out"
expect_out '[
  {"url": "https://x.org/\u202ecod.exe", "title": "A \u2066B\u200f"}
]' links --json "$work/bidi.html"
# Nothing the tool makes outlives it: a closed pipe, SIGINT and SIGTERM.
{ for i in $(seq 3000); do printf '<a href="https://x.org/%d">Record %d</a>\n' "$i" "$i"; done; } >"$work/big.html"
"$tool" links "$work/big.html" | head -1 >/dev/null
"$tool" tokens "$work/big.html" | head -1 >/dev/null
[ -z "$(ls -A "$TMPDIR")" ] || fail "a closed pipe left $(ls "$TMPDIR")"

chmod 0444 "$work/page.html"
"$tool" links "$work/page.html" >/dev/null 2>"$err" || fail "links of a read-only page: $(cat "$err")"
printf '' >"$work/empty.html"
printf 'plain text, no markup\n' >"$work/plain.txt"
printf '<p>\0\1\2' >"$work/binary.html"
expect_fail 1 "empty.html' is not an HTML page: it is empty" links "$work/empty.html"
expect_fail 1 "plain.txt' is not an HTML page: it holds no HTML tag" links "$work/plain.txt"
expect_fail 1 "binary.html' is not an HTML page: it holds binary data" tokens "$work/binary.html"
expect_fail 1 "missing.html' cannot be read: No such file" links "$work/missing.html"
expect_fail 1 "cannot be read: it is a folder" tokens "$work"

# --- search through the sample engine on the shipped pages -------------------
expect_out '[
  {"url": "https://pubmed.ncbi.nlm.nih.gov/90000001/", "title": "Early reperfusion after acute myocardial infarction: a cohort study", "engine": "PubMed (saved pages)"},
  {"url": "https://pubmed.ncbi.nlm.nih.gov/90000002/", "title": "Heart attack symptoms in women & men: a systematic review", "engine": "PubMed (saved pages)"},
  {"url": "https://pubmed.ncbi.nlm.nih.gov/90000003/", "title": "Troponin thresholds for ruling out myocardial infarction", "engine": "PubMed (saved pages)"},
  {"url": "https://pubmed.ncbi.nlm.nih.gov/90000004/", "title": "Cardiac rehabilitation after a first heart attack: long-term outcomes", "engine": "PubMed (saved pages)"},
  {"url": "https://pubmed.ncbi.nlm.nih.gov/90000005/", "title": "Statins in secondary prevention: a randomised trial", "engine": "PubMed (saved pages)"},
  {"url": "https://pubmed.ncbi.nlm.nih.gov/90000006/", "title": "Door-to-balloon time and mortality in ST-elevation infarction", "engine": "PubMed (saved pages)"},
  {"url": "https://pubmed.ncbi.nlm.nih.gov/90000007/", "title": "\"Silent\" myocardial infarction in patients with diabetes", "engine": "PubMed (saved pages)"},
  {"url": "https://pubmed.ncbi.nlm.nih.gov/90000008/", "title": "Air pollution & the risk of acute coronary events", "engine": "PubMed (saved pages)"},
  {"url": "https://pubmed.ncbi.nlm.nih.gov/90000009/", "title": "Aspirin for the primary prevention of heart attack: a meta-analysis", "engine": "PubMed (saved pages)"},
  {"url": "https://pubmed.ncbi.nlm.nih.gov/90000010/", "title": "Return to work after myocardial infarction", "engine": "PubMed (saved pages)"}
]' search heart attack --json
# The table; --max stops within a page.
expect_out '#  ENGINE                TITLE                                                                URL
1  PubMed (saved pages)  Early reperfusion after acute myocardial infarction: a cohort study  https://pubmed.ncbi.nlm.nih.gov/90000001/
2  PubMed (saved pages)  Heart attack symptoms in women & men: a systematic review            https://pubmed.ncbi.nlm.nih.gov/90000002/' \
  search heart attack --max 2
# -n and --limit are the common spellings of --max.
[ "$("$tool" search heart attack -n 3 --json | grep -c '"url"')" -eq 3 ] || fail "search -n 3"
[ "$("$tool" search heart attack --limit 1 --json | grep -c '"url"')" -eq 1 ] || fail "search --limit 1"
# On a terminal (a pseudo-terminal made by script(1)) the progress line is
# drawn on standard error and redrawn in place: each update goes back up
# over the line (ESC [ 1 A), to its start (CR), and clears what is left
# (ESC [ K). With NO_COLOR or --quiet nothing of it appears; the table does.
on_terminal() { script -qec "$(printf '%q ' "$@")" /dev/null </dev/null; }
line='PubMed (saved pages): page'
out=$(on_terminal env -u NO_COLOR "$tool" search heart -n 30 2>&1) || fail "search on a terminal: exit $?"
grep -qF $'\r'"$line 1, 4 records"$'\e[K' <<<"$out" || fail "no progress line on a terminal: $(cat -A <<<"$out" | head -3)"
grep -qF $'\e[1A\r'"$line 2, 8 records"$'\e[K' <<<"$out" || fail "progress not redrawn in place: $(cat -A <<<"$out" | head -3)"
grep -qF $'\e[1A\r'"$line 3, 10 records"$'\e[K' <<<"$out" || fail "progress not redrawn for page 3: $(cat -A <<<"$out" | head -3)"
[ "$(grep -c 'https://pubmed' <<<"$out")" -eq 10 ] || fail "the table on a terminal: $(cat -A <<<"$out")"
no_progress() {
  local what=$1; shift
  local out
  out=$(on_terminal "$@" 2>&1) || fail "search on a terminal with $what: exit $?"
  ! grep -qF "$line" <<<"$out" || fail "a progress line despite $what: $(cat -A <<<"$out" | head -3)"
  ! grep -q $'\e' <<<"$out" || fail "escape sequences despite $what"
  [ "$(grep -c 'https://pubmed' <<<"$out")" -eq 10 ] || fail "the table on a terminal with $what: $out"
}
no_progress NO_COLOR env NO_COLOR=1 "$tool" search heart -n 30
no_progress --quiet env -u NO_COLOR "$tool" search heart -n 30 --quiet
# The default number of records is a setting.
expect_out "" settings set search_max_results_per_search 5
[ "$("$tool" search heart attack --json | grep -c '"url"')" -eq 5 ] || fail "search_max_results_per_search is not the default --max"
expect_out "" settings set search_max_results_per_search 20

# Pages of our own: the next-page link is followed; links to the site (/...)
# are no records.
pages=$work/pages
mkdir -p "$pages/sub"
cat >"$pages/results-1.html" <<'HTML'
<html><head><link rel="next" href="sub/more.html"></head>
<body><a href="/help">Help</a><a href="https://example.org/a">First</a></body></html>
HTML
cat >"$pages/sub/more.html" <<'HTML'
<html><head><LINK REL=Next HREF="last%20page.html"></head><body><a href="https://example.org/b">Second</a></body></html>
HTML
cat >"$pages/sub/last page.html" <<'HTML'
<html><body><a href="https://example.org/c">Third</a></body></html>
HTML
expect_out '[
  {"url": "https://example.org/a", "title": "First", "engine": "PubMed (saved pages)"},
  {"url": "https://example.org/b", "title": "Second", "engine": "PubMed (saved pages)"},
  {"url": "https://example.org/c", "title": "Third", "engine": "PubMed (saved pages)"}
]' search anything --pages "$pages" --json
# A catalog holding the sample engine.
expect_out "" settings set SearchEngineCatalogDef_item7 PubMed
expect_out "" settings set "SearchEngineCatalogDef PubMed_item0" "fgcd5dforjf4j9q7m6g2aoofs8,-1"
expect_out '[
  {"url": "https://example.org/a", "title": "First", "engine": "PubMed (saved pages)"}
]' search anything --pages "$pages" --catalog PubMed --json --max 1
expect_fail 1 "no catalog named 'Elsewhere' \(catalogs: PubMed\)" search anything --catalog Elsewhere
# The catalogs command, through the library's catalog classes.
expect_out '  PubMed (1 engine)' catalogs
expect_out 'fgcd5dforjf4j9q7m6g2aoofs8,-1  PubMed (saved pages)' catalogs show pubmed
expect_fail 2 "'Mine' is not a catalog name the library keeps" catalogs create Mine
expect_fail 1 "there is a catalog named 'PubMed' already" catalogs create PubMed
expect_fail 1 "no loaded engine is named 'nothing'" catalogs add PubMed nothing
expect_out "" catalogs create "US PTO" "PubMed (saved pages)"
expect_out "" catalogs remove PubMed fgcd5dforjf4j9q7m6g2aoofs8
expect_out "" catalogs use "US PTO"
expect_out '  PubMed (0 engines)
* US PTO (1 engine)' catalogs list
[ "$("$tool" search anything --pages "$pages" --catalog "us pto" --json | grep -c '"url"')" -eq 3 ] ||
  fail "search through a catalog made by the tool"
# Taking out an engine that is not in the catalog fails and changes nothing.
before=$(md5sum <"$settings")
expect_fail 1 "the catalog 'PubMed' does not hold fgcd5dforjf4j9q7m6g2aoofs8,-1 \(PubMed \(saved pages\)\); nothing was changed" \
  catalogs remove PubMed "PubMed (saved pages)"
[ "$(md5sum <"$settings")" = "$before" ] || fail "a failed catalogs remove changed the settings file"
# A current catalog that cannot be searched is named in a warning, and every
# enabled engine is searched instead.
current_unusable() {
  local why=$1 out
  out=$("$tool" search anything --pages "$pages" --json 2>"$err") || fail "search with $why: exit $?"
  [ "$(cat "$err")" = "vxbase: $why; searching every enabled engine instead ('vxbase catalogs' lists the catalogs)" ] ||
    fail "search with $why: $(cat "$err")"
  [ "$(grep -c '"url"' <<<"$out")" -eq 3 ] || fail "search with $why printed: $out"
}
expect_out "" catalogs use PubMed
current_unusable "the current catalog 'PubMed' holds no engine"
expect_out "" settings set "SearchEngineCatalogDef PubMed_item0" "zzzzzzzzzzzzzzzzzzzzzzzzzz,0"
current_unusable "the current catalog 'PubMed' holds no engine that is loaded"
expect_out "" settings set SearchEngineCatalogDef_propCurrent Nowhere
current_unusable "the current catalog 'Nowhere' does not exist"
expect_out "" settings set SearchEngineCatalogDef_propCurrent "US PTO"
# An entry of an engine that no loaded module makes is not dropped by a change.
expect_fail 1 "'PubMed' holds the engine zzzzzzzzzzzzzzzzzzzzzzzzzz,0, which no loaded module makes" \
  catalogs add PubMed fgcd5dforjf4j9q7m6g2aoofs8
expect_out "zzzzzzzzzzzzzzzzzzzzzzzzzz,0" settings get "SearchEngineCatalogDef PubMed_item0"
expect_out "" settings unset "SearchEngineCatalogDef PubMed_item0"
expect_out "" catalogs delete "US PTO"
expect_out "* PubMed (0 engines)" catalogs
expect_out "" catalogs delete PubMed
expect_fail 1 "there is no catalog named 'PubMed' \(the settings hold none" catalogs show PubMed

# The engines command: modules and engines, enabled or not.
out=$("$tool" engines 2>"$err") || fail "engines: $(cat "$err")"
grep -qE '^engineDLLs_main +loaded, 1 engine +/.*/semain\.so$' <<<"$out" || fail "engines, modules: $out"
grep -qE '^engineDLLs_science +skipped \(not shipped\)' <<<"$out" || fail "engines, skipped module: $out"
grep -qE '^PubMed \(saved pages\) +fgcd5dforjf4j9q7m6g2aoofs8 +-1 +yes +engineDLLs_main$' <<<"$out" ||
  fail "engines, engines: $out"
"$tool" engines --json | python3 -c 'import json, sys; d = json.load(sys.stdin); assert d["engines"][0]["enabled"]' ||
  fail "engines --json"

# --version, help COMMAND, a wrong line's own usage, bash completion.
expect_out "vxbase 7.419.7" --version
"$tool" help settings set | grep -q '^Usage: vxbase settings set \[OPTIONS\] NAME VALUE' || fail "help settings set"
expect_fail 2 "there is no command 'vxbase settings nope'" help settings nope
"$tool" settings get 2>"$err"
grep -q '^Usage: vxbase settings get' "$err" && ! grep -q -e restore-defaults -e Positionals "$err" ||
  fail "a wrong line's usage is not its command's own: $(cat "$err")"
completions=$(bash -c 'source <("$1" completion bash) || exit 1
  complete() { COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _vxbase; echo "${COMPREPLY[*]}"; }
  complete vxbase cat; complete vxbase settings "" ; complete vxbase search --j; complete vxbase help se' _ "$tool")
[ "$completions" = "catalogs
get set list unset restore-defaults path --help -h
--json
search settings" ] || fail "bash completion: $completions"

# A page that names itself as the next page: its records once, a warning.
mkdir -p "$work/circle"
printf '<html><link rel="next" href="results-1.html"><a href="https://example.org/x">X</a></html>' \
  >"$work/circle/results-1.html"
out=$("$tool" search loop --pages "$work/circle" --json 2>"$err") || fail "search in a circle: exit $?"
grep -q "page 2 .*was read already" "$err" || fail "search in a circle: no warning: $(cat "$err")"
[ "$(grep -c '"url"' <<<"$out")" -eq 1 ] || fail "search in a circle printed: $out"

# Bad pages and folders. A failure on page 1 is a failure of the search; on a
# later page the records found so far are printed, the failure named.
expect_fail 1 "pages folder '$work/nowhere' cannot be found" search heart --pages "$work/nowhere"
expect_fail 1 "is not a folder" search heart --pages "$work/page.html"
expect_fail 1 "'PubMed \(saved pages\)' .*, page 1 .*: could not be downloaded: there is no such page" \
  search heart --pages "$work/pages/sub"
mkdir -p "$work/plain"
cp "$work/plain.txt" "$work/plain/results-1.html"
expect_fail 1 "page 1 .* is not an HTML page: it holds no HTML tag" search heart --pages "$work/plain"
mkdir -p "$work/escape"
printf '<html><link rel="next" href="../page.html"><a href="https://example.org/x">X</a></html>' \
  >"$work/escape/results-1.html"
out=$("$tool" search heart --pages "$work/escape" --json 2>"$err") || fail "search with page 2 refused: exit $?"
grep -q "page 2 .*: could not be downloaded: access to the page is denied" "$err" || fail "page 2 refused: $(cat "$err")"
grep -q '"url": "https://example.org/x"' <<<"$out" || fail "page 1's records lost when page 2 failed: $out"
mkdir -p "$work/gap"
printf '<html><link rel="next" href="results-2.html"><a href="https://example.org/g">G</a></html>' \
  >"$work/gap/results-1.html"
out=$("$tool" search gap --pages "$work/gap" 2>"$err") || fail "search with page 2 missing: exit $?"
grep -q "https://example.org/g" <<<"$out" || fail "page 1's records lost when page 2 was missing"
grep -q "page 2 .*there is no such page" "$err" || fail "missing page 2 not reported"
# A fifo among the pages is not read (it would block).
mkdir -p "$work/fifo"
mkfifo "$work/fifo/results-1.html"
out=$(timeout 20 "$tool" search heart --pages "$work/fifo" 2>"$err"); rc=$?
[ $rc -eq 1 ] || fail "a fifo among the pages: exit $rc"
grep -q "not a regular file" "$err" || fail "a fifo among the pages: $(cat "$err")"
out=$(timeout 20 "$tool" links "$work/fifo/results-1.html" 2>"$err"); rc=$?
[ $rc -eq 1 ] && grep -q "not a regular file" "$err" || fail "links of a fifo: exit $rc, $(cat "$err")"

# --- downloads from a web server on 127.0.0.1 (never the internet) ----------
# One server for every case; the limits made small: 8 KiB, 2 seconds.
here=$(cd "$(dirname "$0")" && pwd)
python3 "$here/test_http_server.py" "$here/sample-pages" >"$work/port" &
server=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(cat "$work/port")
if [ -z "$port" ]; then
  fail "the test web server did not start"
else
  web=http://127.0.0.1:$port
  expect_out "" settings set search_MaxDownloadSize 8
  expect_out "" settings set search_MaxDownloadTime 2
  # The shipped pages over HTTP: relative next-page links followed.
  out=$("$tool" search heart --pages "$web/ok/" -n 30 --json 2>"$err") || fail "search over HTTP: $(cat "$err")"
  [ "$(grep -c '"url"' <<<"$out")" -eq 10 ] || fail "search over HTTP printed: $out"
  # A query in the folder's address stays the query, before the words; the
  # page names go after the path.
  out=$("$tool" search heart --pages "$web/ok?x=1" -n 30 --json 2>"$err") || fail "search over HTTP with a query: $(cat "$err")"
  [ "$(grep -c '"url"' <<<"$out")" -eq 10 ] || fail "search over HTTP with a query printed: $out"
  expect_fail 1 "page 1 \($web/missing/results-1.html\?x=1&y=%20&term=heart&size=20\): could not be downloaded" \
    search heart --pages "$web/missing/?x=1&y=%20#part"
  # An address that names no host is refused as it is (never a host made of
  # a page name); a password in the address is not shown.
  for bad in 'http://' 'http:///ok/' 'http://#frag' 'http://?x=1' 'http://u:pw@/ok/' 'https://:8000/'; do
    expect_fail 1 "page 1 \\($(sed 's/[?]/\\?/g; s/u:pw@//' <<<"$bad")\\): could not be downloaded: the engine cannot fetch this address" \
      search heart --pages "$bad"
  done
  expect_fail 1 "page 1 \\($web/missing/results-1.html\\?term=heart&size=20\\): could not be downloaded" \
    search heart --pages "${web/:\/\//://user:secret@}/missing/"
  grep -q secret "$err" && fail "a password in the address was shown: $(cat "$err")"
  # Each failure is named; the slow one within the time limit.
  while IFS='|' read -r case pattern; do
    start=$SECONDS
    expect_fail 1 "page 1 \($web/$case/results-1.html\?term=heart.*could not be downloaded: $pattern" \
      search heart --pages "$web/$case/"
    [ $((SECONDS - start)) -lt 10 ] || fail "download case $case took $((SECONDS - start)) s"
  done <<'CASES'
slow|no complete answer in time \(setting search_MaxDownloadTime, in seconds\)
big|the page is larger than the limit \(setting search_MaxDownloadSize, in KiB\)
bigcl|the page is larger than the limit
missing|the server answered HTTP status 404
loop|too many redirects
file|refused: the address or a redirect leads to a scheme that is not allowed
reset|the connection was broken
CASES
  expect_fail 1 "could not be downloaded: the server cannot be reached" search heart --pages "http://127.0.0.1:1/"
  # A user name and password in an address never reach the log.
  expect_out "" settings set logging_on 1
  expect_out "" settings set logging_trace_level 28    # errors, warnings, information
  "$tool" search heart --pages "http://someone:s3cr3t@127.0.0.1:$port/missing/" >/dev/null 2>&1
  grep -q "127.0.0.1:$port/missing" "$(dirname "$settings")/Pelvo.log" || fail "the search was not logged"
  ! grep -q "s3cr3t" "$(dirname "$settings")"/Pelvo*.log || fail "a password reached the log"
  expect_out "" settings unset logging_on
  expect_out "" settings unset logging_trace_level
  expect_out "" settings set search_MaxDownloadSize 1024
  expect_out "" settings set search_MaxDownloadTime 30
fi
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
[ -z "$(ls -A "$TMPDIR")" ] || fail "downloads left $(ls "$TMPDIR")"

# Engine modules that are missing or are not engine modules.
expect_out "" settings set engineDLLs_extra "$work/missing.so"
expect_fail 1 "engine module '$work/missing.so' \(setting engineDLLs_extra\) cannot be found" search heart
expect_out "" settings set engineDLLs_extra "$work/plain.txt"
expect_fail 1 "'$work/plain.txt' \(setting engineDLLs_extra\) is not an engine module" search heart
library=$(dirname "$("$tool" settings get engineDLLs_main)")/libvxbase.so
expect_out "" settings set engineDLLs_extra "$library"
expect_fail 1 "is not an engine module: it has no entry point CreateSEHandler" search heart
expect_out "" settings set engineDLLs_extra ""
# With no engine enabled there is nothing to search.
expect_out "" settings set engines_engine0 off
expect_fail 1 "no engine to search" search heart
expect_out "" settings set engines_engine0 fgcd5dforjf4j9q7m6g2aoofs8

# --- engine modules that misbehave ---------------------------------------------
if [ -n "$test_engine" ]; then
  expect_out "" settings set engineDLLs_test "$test_engine"
  expect_out "" settings set engines_engine5 mis71hru4qtkf6lm4b8u18ogas
  # Two engines: the sample's records, then the test engine's.
  out=$("$tool" search heart -n 30 --json 2>"$err") || fail "search of two engines: $(cat "$err")"
  [ "$(grep -c '"engine": "Tool test engine"' <<<"$out")" -eq 1 ] || fail "two engines: $out"
  # A failing engine is named; the other's records stay.
  out=$(VX_TOOL_TEST_ENGINE=fail "$tool" search heart -n 30 --json 2>"$err") || fail "one engine failing: exit $?"
  grep -q "'Tool test engine' .*page 1 .*could not be downloaded" "$err" || fail "failing engine: $(cat "$err")"
  [ "$(grep -c '"url"' <<<"$out")" -eq 10 ] || fail "one engine failing lost the other's records"
  # Engines search in parallel: three test engines that each wait until all
  # three have started; records in the order of the engines (the first test
  # engine finishes last), the third's failure named, the others' kept.
  expect_out "" settings set engines_engine6 5tbcbeb76vl4j36vtaid1n0c2s
  expect_out "" settings set engines_engine7 5s951e0vbgq431d3161v2raa2k
  out=$(VX_TOOL_TEST_ENGINE=parallel "$tool" search heart -n 30 --json 2>"$err") || fail "parallel engines: exit $?"
  [ "$(grep -o '"engine": "[^"]*"' <<<"$out" | uniq | tr '\n' '|')" = \
    '"engine": "Tool test engine 2"|"engine": "PubMed (saved pages)"|"engine": "Tool test engine"|' ] ||
    fail "parallel engines: $out"
  [ "$(cat "$err")" = "vxbase: the engine 'Tool test engine 3' (5s951e0vbgq431d3161v2raa2k), page 1 (https://test.invalid/?q=1): could not be downloaded: access to the page is denied" ] ||
    fail "parallel engines: $(cat "$err")"
  # ... at most search_numberParallelDownloads at once.
  expect_out "" settings set search_numberParallelDownloads 2
  out=$(VX_TOOL_TEST_ENGINE=count "$tool" search heart -n 30 --json 2>"$err") || fail "bounded engines: exit $?"
  grep -q 'Test record, at most 2 at once' <<<"$out" || fail "search_numberParallelDownloads 2: $out"
  expect_out "" settings unset search_numberParallelDownloads
  expect_out "" settings unset engines_engine6
  expect_out "" settings unset engines_engine7
  # The same handler given twice is released once (ASan would see a second).
  VX_TOOL_TEST_ENGINE=twice "$tool" search heart -n 30 --json >/dev/null 2>"$err" ||
    fail "a handler given twice: $(cat "$err")"
  grep -q "gave the same engine handler twice" "$err" || fail "a handler given twice: no warning"
  # A lock retry of 0xFFFFFFFF ms is not waited for.
  start=$SECONDS
  VX_TOOL_TEST_ENGINE=busy timeout 30 "$tool" search heart -n 30 --json >/dev/null 2>"$err"
  [ $((SECONDS - start)) -lt 10 ] || fail "a lock retry of 0xFFFFFFFF ms was waited for"
  grep -q "stayed busy for longer than 60 seconds" "$err" || fail "busy engine: $(cat "$err")"
  # An engine whose download never comes back is given up after the setting
  # search_MaxDownloadTime plus 5 seconds: named, the other engines' records
  # printed, and the process ends although its thread does not; with one
  # search at a time, the engines queued behind it still run.
  expect_out "" settings set engines_engine6 5tbcbeb76vl4j36vtaid1n0c2s
  expect_out "" settings set search_MaxDownloadTime 1
  expect_out "" settings set search_numberParallelDownloads 1
  start=$SECONDS
  out=$(VX_TOOL_TEST_ENGINE=hang timeout 60 "$tool" search heart -n 30 --json 2>"$err"); rc=$?
  [ $rc -eq 0 ] || fail "a hanging engine: exit $rc, $(cat "$err")"
  [ $((SECONDS - start)) -lt 20 ] || fail "a hanging engine held the search for $((SECONDS - start)) s"
  [ "$(cat "$err")" = "vxbase: the engine 'Tool test engine 2' (5tbcbeb76vl4j36vtaid1n0c2s), page 1: did not come back from downloading the page within 6 seconds (the setting search_MaxDownloadTime plus 5 seconds); the engine is given up" ] ||
    fail "a hanging engine: $(cat "$err")"
  [ "$(grep -c '"engine": "PubMed (saved pages)"' <<<"$out")" -eq 10 ] && grep -q '"engine": "Tool test engine"' <<<"$out" ||
    fail "a hanging engine lost the others' records: $out"
  [ -z "$(ls -A "$TMPDIR")" ] || fail "a hanging engine left $(ls "$TMPDIR")"
  # Alone, it leaves nothing searched: exit 1.
  VX_TOOL_TEST_ENGINE=hang "$tool" catalogs create PubMed "Tool test engine 2" 2>"$err" || fail "catalogs create: $(cat "$err")"
  VX_TOOL_TEST_ENGINE=hang timeout 60 "$tool" search heart --catalog PubMed >/dev/null 2>"$err"; rc=$?
  [ $rc -eq 1 ] && grep -q "'Tool test engine 2' .*is given up" "$err" || fail "a hanging engine alone: exit $rc, $(cat "$err")"
  VX_TOOL_TEST_ENGINE=hang "$tool" catalogs delete PubMed 2>"$err" || fail "catalogs delete: $(cat "$err")"
  # The same for a lock call, and for the unlock after an empty page (that
  # engine was searched: its page had no records).
  for call in lock unlock; do
    what=$([ $call = lock ] && echo "taking its lock" || echo "giving its lock back")
    out=$(VX_TOOL_TEST_ENGINE=hang$call timeout 60 "$tool" search heart -n 30 --json 2>"$err"); rc=$?
    [ $rc -eq 0 ] && grep -q "'Tool test engine 2' .*: did not come back from $what within 6 seconds" "$err" ||
      fail "an engine hanging in its $call call: exit $rc, $(cat "$err")"
    [ "$(grep -c '"url"' <<<"$out")" -eq 11 ] || fail "an engine hanging in its $call call lost records: $out"
  done
  VX_TOOL_TEST_ENGINE=hangunlock "$tool" catalogs create CRISP "Tool test engine 2" 2>"$err" || fail "catalogs create: $(cat "$err")"
  out=$(VX_TOOL_TEST_ENGINE=hangunlock timeout 60 "$tool" search heart --catalog CRISP 2>"$err"); rc=$?
  [ $rc -eq 0 ] && grep -q '^no records$' "$err" || fail "an engine hanging after an empty page: exit $rc, $(cat "$err")"
  VX_TOOL_TEST_ENGINE=hangunlock "$tool" catalogs delete CRISP 2>"$err" || fail "catalogs delete: $(cat "$err")"
  [ -z "$(ls -A "$TMPDIR")" ] || fail "a hanging engine left $(ls "$TMPDIR")"
  expect_out "" settings unset search_numberParallelDownloads
  expect_out "" settings unset search_MaxDownloadTime
  expect_out "" settings unset engines_engine6
  # SIGTERM and SIGINT during a search remove the downloads.
  # (A background job of a script starts with SIGINT ignored: env gives it
  # back its default, as a terminal's Ctrl-C finds it.)
  for sig in TERM INT; do
    VX_TOOL_TEST_ENGINE=slow env --default-signal=INT "$tool" search heart -n 30 >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 50); do [ -n "$(ls -A "$TMPDIR")" ] && break; sleep 0.1; done
    [ -n "$(ls -A "$TMPDIR")" ] || fail "SIG$sig: the search made no folder"
    kill -s "$sig" $pid
    wait $pid
    rc=$?
    [ $rc -eq $((128 + $(kill -l "$sig"))) ] || fail "SIG$sig: exit $rc"
    [ -z "$(ls -A "$TMPDIR")" ] || fail "SIG$sig left $(ls "$TMPDIR")"
  done
  # A crashed run leaves its folder; the next run removes it.
  VX_TOOL_TEST_ENGINE=crash "$tool" search heart -n 30 >/dev/null 2>&1
  [ -n "$(ls -A "$TMPDIR")" ] || fail "the crashed run left nothing to clean up"
  "$tool" links "$work/page.html" >/dev/null 2>"$err" || fail "links after a crash: $(cat "$err")"
  [ -z "$(ls -A "$TMPDIR")" ] || fail "a crashed run's folder stayed: $(ls "$TMPDIR")"
  expect_out "" settings unset engines_engine5
  expect_out "" settings unset engineDLLs_test
fi

if [ $failures -ne 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "all passed"
