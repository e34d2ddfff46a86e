// node duckdb_peer.mjs FLEET.jsonl: what a user would reach for beside the
// fleet screen: DuckDB over the same JSON Lines, each machine's median of
// each headline-like figure over its runs, then each group's median and
// MAD of those, grouped by the memory peer key (hypervisor, processor,
// signature, memory). Prints the groups' count and the time it took.
import { DuckDBInstance } from "@duckdb/node-api";

const file = process.argv[2];
const started = process.hrtime.bigint();
const instance = await DuckDBInstance.create(":memory:", { threads: String(process.env.THREADS || 15) });
const connection = await instance.connect();
const query = `
  with runs as (
    select machine.host_name as host,
           coalesce(machine.processor.hypervisor, 'none') || '|' || coalesce(machine.processor.brand, '') || '|' ||
             coalesce(cast(machine.processor.family as varchar), '') || '|' || coalesce(cast(machine.processor.model as varchar), '') || '|' ||
             coalesce(cast(machine.processor.stepping as varchar), '') || '|' || coalesce(cast(machine.memory.total_bytes as varchar), '') as peer_key,
           unnest(medians) as m
    from read_ndjson('${file.replace(/'/g, "''")}', maximum_object_size = 1048576,
                     columns = {machine: 'STRUCT(host_name VARCHAR, processor STRUCT(hypervisor VARCHAR, brand VARCHAR, family BIGINT, model BIGINT, stepping BIGINT), memory STRUCT(total_bytes BIGINT))',
                                medians: 'STRUCT(name VARCHAR, subsystem VARCHAR, quantity VARCHAR, median DOUBLE)[]'})
  ),
  figures as (
    select host, peer_key, m.name as name, m.quantity as quantity, median(m.median) as value
    from runs
    where m.quantity in ('bandwidth', 'worker_bandwidth', 'rate', 'operations_per_second', 'blocks_per_second', 'time')
    group by host, peer_key, m.name, m.quantity
  )
  select peer_key, name, quantity, count(*) as machines, median(value) as peer_median, mad(value) as peer_mad
  from figures group by peer_key, name, quantity`;
const result = await connection.runAndReadAll(query);
const rows = result.getRows();
const seconds = Number(process.hrtime.bigint() - started) / 1e9;
console.log(`duckdb: ${rows.length} group-figures in ${seconds.toFixed(2)} s`);
