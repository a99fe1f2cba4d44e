#!/usr/bin/env bash
# Checks the export table of the Windows library: every name that clients
# and engine modules link against is there (the list beside this script, one
# class or function per line, as the Linux library exports them), and
# nothing of the platform layer is.
# Usage: dll_exports_test.sh <vxbase.dll> <objdump> <expected names file>
set -euo pipefail
dll=$1 objdump=$2 expected=$3
exports=$("$objdump" -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | grep -E '^[[:space:]]+\[' | awk '{print $NF}')
[ -n "$exports" ] || { echo "no export table in $dll"; exit 1; }
demangled=$(printf '%s\n' "$exports" | c++filt)
status=0
if grep -q 'vx::platform::' <<<"$demangled"; then
  echo "the library exports its platform layer:"
  grep 'vx::platform::' <<<"$demangled" | head -20
  status=1
fi
while IFS= read -r name; do
  case "$name" in ''|'#'*) continue ;; esac
  if ! grep -Eq "(^|[ *&(])${name}(::|\(|$)" <<<"$demangled"; then
    echo "not exported: $name"
    status=1
  fi
done < "$expected"
[ $status -eq 0 ] && echo "$(wc -l <<<"$exports") names exported, none of the platform layer"
exit $status
