#!/usr/bin/env bash
# check-includes.sh: the includes between the results library's folders
# run one way (src/results/README.md): each folder includes only the
# interface headers of the folders below it. Prints each include that
# breaks this, and exits 1 if any does.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../src/results"

# From top to bottom; a folder may include those after it.
order=(writers history comparison fleet decision reading model statistics)
# The headers that other folders may include.
interfaces=" writers/run_writers.h writers/comparison_writers.h writers/fleet_writers.h writers/page_charts.h writers/history_writers.h history/history.h comparison/compare.h fleet/fleet.h fleet/fleet_runs.h reading/parser.h model/model.h "
interfaces+="model/number_text.h model/run_format.h model/memory_families.h model/label_text.h model/machine.h model/machine_folder.h model/machine_states.h model/headline_figures.h model/json_stream.h "
interfaces+="decision/decision.h statistics/statistics.h "

status=0
for ((i = 0; i < ${#order[@]}; i++)); do
  folder=${order[i]}
  below=" ${order[*]:i+1} "
  while IFS=: read -r file line text; do
    target=$(sed -E 's/.*"results\/([^"]+)".*/\1/' <<<"$text")
    other=${target%%/*}
    [ "$other" = "$folder" ] && continue
    if [[ $below != *" $other "* ]]; then
      echo "src/results/$file:$line: $folder/ includes $target, from a folder above it"
      status=1
    elif [[ $interfaces != *" $target "* ]]; then
      echo "src/results/$file:$line: $folder/ includes $target, which is not its folder's interface"
      status=1
    fi
  done < <(grep -n '#include "results/' "$folder"/* | sed -E 's/^([^:]+):([0-9]+):/\1:\2:/')
done
[ $status = 0 ] && echo "check-includes.sh: every include between the folders runs one way"
exit $status
