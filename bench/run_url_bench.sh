#!/usr/bin/env bash
# Builds url_bench in the release preset, runs it and Node's URL on the same lists, and prints per
# list: our ns/URL, Node's ns/URL, and how many times faster we are (Node / ours).
#
#   bench/run_url_bench.sh [ROUNDS]    ROUNDS: best-of rounds for both sides (default 10)
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=${1:-10}
lists=(kasztp.txt url_mix_100k.txt)

cmake --preset release >/dev/null
cmake --build --preset release --target url_bench

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

echo "Running url_bench (best of $rounds repetitions)..."
build/release/bench/url_bench --benchmark_repetitions="$rounds" \
  --benchmark_format=json --benchmark_out="$out/ours.json" --benchmark_out_format=json >/dev/null
echo "Running Node $(node --version) (best of $rounds rounds)..."
node bench/node_url.js --json --rounds="$rounds" "${lists[@]/#/bench/data/}" >"$out/node.jsonl"

node - "$out/ours.json" "$out/node.jsonl" <<'JS'
const fs = require('node:fs');
const [oursFile, nodeFile] = process.argv.slice(2);
const ours = new Map();
// Google Benchmark writes NaN for some aggregates, which JSON does not allow.
const report = JSON.parse(fs.readFileSync(oursFile, 'utf8').replace(/\bNaN\b/g, 'null'));
for (const run of report.benchmarks) {
  if (run.run_type !== 'iteration') continue;
  const list = run.run_name.replace(/^parse_href\//, '').replace(/\/(real|process)_time$/, '');
  const ns = run['time/URL'] * 1e9;
  const failures = Number((/(\d+) do not parse/.exec(run.label ?? '') ?? [])[1]);
  const entry = ours.get(list) ?? {ns: Infinity, failures};
  entry.ns = Math.min(entry.ns, ns);
  ours.set(list, entry);
}
const rows = fs.readFileSync(nodeFile, 'utf8').trim().split('\n').map((line) => JSON.parse(line));
const pad = (text, width) => String(text).padStart(width);
console.log(`${'list'.padEnd(18)}${pad('ours ns/URL', 13)}${pad('Node ns/URL', 13)}` +
            `${pad('Node/ours', 11)}   do not parse (ours/Node)`);
for (const node of rows) {
  const mine = ours.get(node.list);
  if (!mine) continue;
  const ratio = node.ns_per_url / mine.ns;
  console.log(`${node.list.padEnd(18)}${pad(mine.ns.toFixed(1), 13)}${pad(node.ns_per_url.toFixed(1), 13)}` +
              `${pad(ratio.toFixed(2) + 'x', 11)}   ${mine.failures}/${node.failures}`);
}
console.log('Node/ours is how many times faster than Node we are (above 1: faster).');
JS
