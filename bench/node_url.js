#!/usr/bin/env node
// Node's WHATWG URL on the same lists as url_bench: `new URL(line).href` for every line, best of N
// rounds, in nanoseconds per URL.
//
//   node bench/node_url.js [--rounds=N] [--json] FILE...
//
// Prints one line per list; with --json, one JSON object per list (run_url_bench.sh reads these).
'use strict';

const fs = require('node:fs');
const path = require('node:path');

function loadLines(file) {
  let text = fs.readFileSync(file, 'utf8');
  if (text.charCodeAt(0) === 0xfeff) text = text.slice(1);
  const lines = text.split('\n');
  if (lines[lines.length - 1] === '') lines.pop();  // the final newline ends a line, adds none
  return lines;
}

function round(lines) {
  let failures = 0;
  let sink = 0;
  // CPU time (the process's, garbage collector threads included), as url_bench measures.
  const start = process.cpuUsage();
  for (const line of lines) {
    try {
      sink += new URL(line).href.length;
    } catch {
      failures += 1;
    }
  }
  const used = process.cpuUsage(start);
  const elapsed = (used.user + used.system) * 1000;  // nanoseconds
  return {elapsed, failures, sink};
}

function main(argv) {
  let rounds = 20;
  let asJson = false;
  const files = [];
  for (const arg of argv) {
    if (arg.startsWith('--rounds=')) rounds = Number(arg.slice('--rounds='.length));
    else if (arg === '--json') asJson = true;
    else files.push(arg);
  }
  if (files.length === 0 || !(rounds >= 1)) {
    console.error('usage: node node_url.js [--rounds=N] [--json] FILE...');
    return 2;
  }
  for (const file of files) {
    const lines = loadLines(file);
    let best = Infinity;
    let failures = 0;
    for (let i = 0; i < rounds; i += 1) {
      const result = round(lines);
      best = Math.min(best, result.elapsed);
      failures = result.failures;
    }
    const nsPerUrl = best / lines.length;
    const list = path.basename(file);
    if (asJson) {
      console.log(JSON.stringify({list, ns_per_url: nsPerUrl, urls: lines.length, failures, rounds}));
    } else {
      console.log(`${list}: ${nsPerUrl.toFixed(1)} ns/URL (best of ${rounds}, ` +
                  `${lines.length} URLs, ${failures} do not parse)`);
    }
  }
  return 0;
}

process.exitCode = main(process.argv.slice(2));
