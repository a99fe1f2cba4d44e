#!/usr/bin/env bash
# The Windows tool under Wine: a search of the sample engine's shipped pages
# prints the records the Linux tool prints, and the settings commands work on
# the settings file in the Wine user's application-data folder.
# Usage: vxbase_wine_test.sh WINE-RUN VXBASE.EXE
set -uo pipefail
run=$1
tool=$2
failures=0
err=$(mktemp)
trap 'rm -f "$err"' EXIT

fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# vx ARGS...: the tool's standard output, line ends as on Linux.
vx() { "$run" "$tool" "$@" 2>"$err" | tr -d '\r'; }

# The records of the Linux tool on the shipped pages (tools/vxbase_tool_test.sh).
expected='[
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
]'

# The settings file: in the Wine user's application-data folder.
path=$(vx settings path) || fail "settings path: $(cat "$err")"
[[ $path =~ ^[A-Za-z]:.*[\\/]users[\\/].*[\\/]Pelvo/Pelvo\.ini$ ]] || fail "settings path printed '$path'"

out=$(vx settings set tool_wine_value 'forty two') && [ -z "$out" ] || fail "settings set: $(cat "$err")"
[ "$(vx settings get tool_wine_value)" = "forty two" ] || fail "settings get: $(cat "$err")"
vx settings list tool | grep -qx 'tool_wine_value=forty two' || fail "settings list tool: $(cat "$err")"
vx settings list | grep -qx 'tool_wine_value=forty two' || fail "settings list"
vx settings unset tool_wine_value >/dev/null || fail "settings unset: $(cat "$err")"
vx settings get tool_wine_value >/dev/null && fail "settings get of a removed value succeeds"
vx settings set 'search_a=b' 1 >/dev/null
[ $? -eq 2 ] || fail "settings set of a bad name: not exit 2"

# The search on the shipped pages.
saved=$(vx settings get search_max_results_per_search)
vx settings set search_max_results_per_search 20 >/dev/null || fail "settings set search_max_results_per_search"
out=$(vx search heart attack --json) || fail "search: $(cat "$err")"
[ "$out" = "$expected" ] || fail "search heart attack --json printed:
$out"
[ "$(vx search heart attack --max 2 | wc -l)" -eq 3 ] || fail "search --max 2: $(cat "$err")"
[ -n "$saved" ] && vx settings set search_max_results_per_search "$saved" >/dev/null

[ "$(vx version)" = 7.419.7 ] || fail "version"
vx guid decode bogus >/dev/null
[ $? -eq 2 ] || fail "guid decode bogus: not exit 2"

if [ $failures -ne 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "all passed"
