# Speed runs of a fleet grouped by processor brand, from the JSON Lines of
#   marnoscope-report jsonl fleet/*/Marnoscope.txt fleet/*/speed.txt
# where each machine's directory holds its CPUID report and its speed run.
# Run as: jq -s -f docs/fleet-by-brand.jq fleet.jsonl
def machine: .source | sub("/[^/]*$"; "");
(map(select(.kind == "cpuid") | {key: machine, value: (.cpuid.brand_string // "unknown" | sub("^ +"; ""))})
 | from_entries) as $brand
| map(select(.kind == "speed")
      | {brand: ($brand[machine] // "unknown"),
         rate: ([.medians[] | select(.name == "IO.SeqBigWait" and .quantity == "rate") | .median] | first),
         cpu: ([.medians[] | select(.name == "CPU.t2" and .quantity == "blocks_per_second") | .median] | first)})
| group_by(.brand)
| map({brand: .[0].brand,
       machines: length,
       seq_big_wait_mb_per_s: ([.[].rate | numbers] | if length > 0 then add / length else null end),
       cpu_blocks_per_s: ([.[].cpu | numbers] | if length > 0 then add / length else null end)})
