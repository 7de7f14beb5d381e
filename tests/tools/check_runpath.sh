#!/usr/bin/env bash
# Each program and library given finds its libraries only where its run path names a folder
# absolutely or from its own place ($ORIGIN): an empty or relative entry would search the folder
# it is started from, where anyone may have put a library.
status=0
for file in "$@"; do
  path=$(readelf -d "$file" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p')
  IFS=: read -r -a entries <<<"$path"
  [[ "$path" == *: || "$path" == :* || "$path" == *::* ]] && entries+=("")
  for entry in "${entries[@]}"; do
    if [[ "$entry" != /* && "$entry" != '$ORIGIN' && "$entry" != '$ORIGIN/'* ]]; then
      echo "$file: run path entry '$entry' in '$path'"
      status=1
    fi
  done
done
[ $status -eq 0 ] && echo "every run path is absolute or from the program's own folder"
exit $status
