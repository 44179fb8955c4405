#!/usr/bin/env bash
# Fails when an include points up or sideways between the product's folders.
#
# The library's folders, from the top down: a folder may include the folders below it and its
# own, never one above it. platform/ knows nothing of reports (it includes only platform/ and
# common/), common/ includes nothing of the product, and only platform/ includes system or
# third-party headers. The programs and libraries of their own (weblink/, dialogs/, collector/,
# reporter/) use common/ and the public headers, never src/.
set -euo pipefail
root=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
cd "$root"

order=(api transport ui report model xml notice settings profile platform)
rank() {
  local i
  for i in "${!order[@]}"; do
    [[ ${order[$i]} == "$1" ]] && { echo "$i"; return; }
  done
  echo -1
}

status=0
complain() {
  echo "$1"
  status=1
}

standard='(c[a-z]+|algorithm|array|atomic|bit|charconv|chrono|compare|concepts|condition_variable|deque|exception|filesystem|format|fstream|functional|initializer_list|iomanip|ios|iosfwd|iostream|istream|iterator|limits|list|locale|map|memory|memory_resource|mutex|new|numeric|optional|ostream|random|ranges|regex|set|source_location|span|sstream|stdexcept|string|string_view|system_error|thread|tuple|type_traits|typeinfo|unordered_map|unordered_set|utility|variant|vector)'

while IFS= read -r file; do
  folder=${file#src/}
  folder=${folder%%/*}
  from=$(rank "$folder")
  while IFS= read -r target; do
    case $target in
      NVSendError20/* | OrvaneUtilities/* | WebLink/* | common/*) continue ;;
    esac
    to_folder=${target%%/*}
    to=$(rank "$to_folder")
    if ((to < 0)); then
      complain "$file includes \"$target\", which is no folder of the library"
    elif ((to < from)); then
      complain "$file ($folder) includes \"$target\" ($to_folder is above it)"
    fi
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
  if [[ $folder != platform ]]; then
    while IFS= read -r header; do
      [[ $header =~ ^${standard}$ ]] && continue
      complain "$file includes <$header>: only platform/ talks to the system and to libraries"
    done < <(sed -n 's/^#include <\([^>]*\)>.*/\1/p' "$file")
  fi
done < <(git ls-files 'src/*.h' 'src/*.cpp')

while IFS= read -r file; do
  if grep -nE '^#include "(api|transport|ui|report|model|xml|notice|settings|profile|platform|dialogs|weblink|collector|reporter)/' "$file"; then
    complain "$file: common/ includes nothing of the product"
  fi
done < <(git ls-files 'common/*.h' 'common/*.cpp')

# The crash reporter program is the library's own work run in a process of its own: it calls the
# one entry point api/crash_reporter.h gives it, and nothing else of the library's insides.
for program in weblink dialogs collector reporter; do
  while IFS= read -r file; do
    if grep -nE '^#include "(api|transport|ui|report|model|xml|notice|settings|profile|platform)/' "$file" \
      | grep -vE "^[0-9]+:#include \"api/crash_reporter.h\"" ; then
      complain "$file: $program/ uses common/ and the public headers, never the library's insides"
    fi
  done < <(git ls-files "$program/*.h" "$program/*.cpp")
done

if ((status == 0)); then
  echo "every include points down"
fi
exit "$status"
