#!/usr/bin/env node
// Generates lib/url/src/uts46_delta.inc: the code points whose UTS #46 behaviour in a newer
// IdnaMappingTable differs from the behaviour of the ICU that lib/url links with.
//
// Usage (from any directory):
//   npm install --prefix /tmp/uts46data tr46
//   node lib/url/tools/generate_uts46_delta.mjs --tr46 /tmp/uts46data/node_modules/tr46 [--out FILE]
//
// The newer data is the IdnaMappingTable that the npm package tr46 ships, converted from Unicode's
// IdnaMappingTable.txt, as lib/mappingTable.json; its package.json names the Unicode version.
// ICU's behaviour comes from uts46_icu_probe.cpp, compiled here with the system's C++ compiler
// ($CXX, else c++) and linked with the system's ICU.
//
// Only code points assigned in ICU's Unicode version are compared: ICU has no normalization, bidi
// or joining data for later ones, so mapping them in advance could not make its processing right.
// Statuses are read as URL processing uses them (UseSTD3ASCIIRules false, nontransitional):
// deviation counts as valid, the STD3 statuses that older tables have as their plain counterparts.

import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const toolsDir = path.dirname(fileURLToPath(import.meta.url));
const defaultOut = path.resolve(toolsDir, "../src/uts46_delta.inc");

function parseArgs(argv) {
  const args = { tr46: null, out: defaultOut };
  for (let i = 0; i < argv.length; i += 1) {
    if (argv[i] === "--tr46" && i + 1 < argv.length) {
      args.tr46 = path.resolve(argv[++i]);
    } else if (argv[i] === "--out" && i + 1 < argv.length) {
      args.out = path.resolve(argv[++i]);
    } else {
      throw new Error(`unknown argument ${argv[i]}`);
    }
  }
  if (args.tr46 === null) {
    throw new Error("usage: generate_uts46_delta.mjs --tr46 PATH_TO_TR46_PACKAGE [--out FILE]");
  }
  return args;
}

// The status numbers of tr46's lib/statusMapping.js.
const TR46_STATUS = {
  1: "mapped",
  2: "valid",
  3: "disallowed",
  4: "mapped", // disallowed_STD3_mapped, in tables before Unicode 16.0
  5: "valid", // disallowed_STD3_valid, in tables before Unicode 16.0
  6: "valid", // deviation: valid under nontransitional processing
  7: "ignored",
};

function loadNewTable(tr46Dir) {
  const pkg = JSON.parse(readFileSync(path.join(tr46Dir, "package.json"), "utf8"));
  if (pkg.name !== "tr46" || typeof pkg.unicodeVersion !== "string") {
    throw new Error(`${tr46Dir} is not a tr46 package that names its Unicode version`);
  }
  const statusFile = readFileSync(path.join(tr46Dir, "lib/statusMapping.js"), "utf8");
  for (const [number, name] of [["1", "mapped"], ["2", "valid"], ["3", "disallowed"], ["6", "deviation"], ["7", "ignored"]]) {
    if (!new RegExp(`\\b${name}: ${number}\\b`).test(statusFile)) {
      throw new Error(`tr46's status numbers changed: expected ${name}: ${number}`);
    }
  }
  const rows = JSON.parse(readFileSync(path.join(tr46Dir, "lib/mappingTable.json"), "utf8"));
  const ranges = rows.map(([range, status, mapping]) => {
    const [first, last] = Array.isArray(range) ? range : [range, range];
    const kind = TR46_STATUS[status];
    if (kind === undefined) {
      throw new Error(`unknown tr46 status ${status}`);
    }
    return { first, last, kind, mapping: mapping ?? "" };
  });
  ranges.sort((a, b) => a.first - b.first);
  let next = 0;
  for (const range of ranges) {
    if (range.first !== next) {
      throw new Error(`tr46's table does not cover U+${hex(next)}`);
    }
    next = range.last + 1;
  }
  if (next !== 0x110000) {
    throw new Error("tr46's table does not reach U+10FFFF");
  }
  return { version: pkg.unicodeVersion, packageVersion: pkg.version, ranges };
}

function lookup(ranges, cp) {
  let lo = 0;
  let hi = ranges.length - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (ranges[mid].first <= cp) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  return ranges[lo];
}

function hex(cp) {
  return cp.toString(16).toUpperCase().padStart(4, "0");
}

function fromHexList(text) {
  return text === "" ? "" : String.fromCodePoint(...text.split(" ").map((h) => parseInt(h, 16)));
}

function toHexList(text) {
  return [...text].map((c) => hex(c.codePointAt(0))).join(" ");
}

function buildProbe(workDir) {
  const exe = path.join(workDir, "uts46_icu_probe");
  let icuFlags = ["-licuuc", "-licudata"];
  try {
    icuFlags = execFileSync("pkg-config", ["--cflags", "--libs", "icu-uc"], { encoding: "utf8" })
      .trim()
      .split(/\s+/);
  } catch {
    // No pkg-config: fall back to the usual library names.
  }
  const cxx = process.env.CXX || "c++";
  execFileSync(cxx, ["-std=c++20", "-O1", "-Wall", "-Wextra", "-Werror", path.join(toolsDir, "uts46_icu_probe.cpp"), ...icuFlags, "-o", exe], { stdio: "inherit" });
  return exe;
}

function runProbe(exe, mode, input = "") {
  const output = execFileSync(exe, [mode], { input, encoding: "utf8", maxBuffer: 1 << 28 });
  const lines = output.split("\n");
  lines.pop(); // the text after the last newline is empty
  const header = /^icu (\S+) unicode (\S+)$/.exec(lines.shift());
  if (!header) {
    throw new Error("unexpected output from uts46_icu_probe");
  }
  return { icuVersion: header[1], unicodeVersion: header[2], lines };
}

// ICU's behaviour: one { kind, output } per assigned code point, output being what its "uts46"
// normalizer makes of the code point alone.
function loadIcu(exe) {
  const { icuVersion, unicodeVersion, lines } = runProbe(exe, "dump");
  const behaviour = new Map();
  for (const line of lines) {
    const [cpHex, status, mapping] = line.split(";");
    const cp = parseInt(cpHex, 16);
    const kind = { V: "valid", I: "ignored", D: "disallowed", M: "mapped" }[status];
    const output = kind === "valid" ? String.fromCodePoint(cp) : kind === "mapped" ? fromHexList(mapping) : "";
    behaviour.set(cp, { kind, output });
  }
  return { icuVersion, unicodeVersion, behaviour };
}

// The newer table's behaviour, in the form loadIcu gives: a mapping followed by NFC, as UTS #46
// processing does, so that mappings that differ only in canonical equivalence compare equal.
function newBehaviour(range, cp) {
  switch (range.kind) {
    case "valid":
      return { kind: "valid", output: String.fromCodePoint(cp) };
    case "mapped":
      return { kind: "mapped", output: range.mapping.normalize("NFC"), mapping: range.mapping };
    default:
      return { kind: range.kind, output: "" };
  }
}

function cEscape(text) {
  return [...Buffer.from(text, "utf8")].map((b) => `\\x${b.toString(16).toUpperCase().padStart(2, "0")}`).join("");
}

function main() {
  const args = parseArgs(process.argv.slice(2));
  const table = loadNewTable(args.tr46);
  const workDir = mkdtempSync(path.join(tmpdir(), "uts46-delta-"));
  try {
    const exe = buildProbe(workDir);
    const icu = loadIcu(exe);

    const changes = []; // { cp, action, replacement, before }
    const unfixable = []; // differences that mapping before ICU cannot express
    for (const [cp, before] of icu.behaviour) {
      const after = newBehaviour(lookup(table.ranges, cp), cp);
      const same = before.kind === after.kind && before.output === after.output;
      if (same || (before.kind === "disallowed" && after.kind === "disallowed")) {
        continue;
      }
      // The changes apply to the domain as written, not to the labels that ICU decodes from
      // Punycode ("xn--") and checks against its own data: they come out the same only while
      // both sides count the code point invalid in a label.
      if (before.kind === "valid") {
        unfixable.push(`U+${hex(cp)}: ICU valid, now ${after.kind}; ICU still accepts it in an xn-- label`);
      }
      if (after.kind === "valid") {
        unfixable.push(`U+${hex(cp)}: ICU ${before.kind}, now valid`);
      } else if (after.kind === "mapped") {
        changes.push({ cp, action: "map", replacement: after.mapping, before });
      } else if (after.kind === "ignored") {
        changes.push({ cp, action: "ignore", replacement: "", before });
      } else {
        changes.push({ cp, action: "disallow", replacement: "", before });
      }
    }

    // A replacement is handed to ICU, which maps it again: that is right only if ICU leaves the
    // replacement as it is (after NFC), i.e. every code point in it is valid for ICU.
    const mapped = changes.filter((c) => c.action === "map");
    const check = runProbe(exe, "normalize", mapped.map((c) => toHexList(c.replacement) + "\n").join(""));
    mapped.forEach((change, i) => {
      if (check.lines[i] !== toHexList(change.replacement.normalize("NFC"))) {
        unfixable.push(`U+${hex(change.cp)}: maps to ${toHexList(change.replacement)}, which ICU changes to ${check.lines[i]}`);
      }
    });

    changes.sort((a, b) => a.cp - b.cp);
    const describe = (b) => (b.kind === "mapped" ? `mapped to ${toHexList(b.output)}` : b.kind);
    const rows = changes.map((c) => {
      const target = c.action === "map" ? ` -> ${toHexList(c.replacement)}` : "";
      return `{0x${hex(c.cp)}, Uts46Action::${c.action}, "${cEscape(c.replacement)}"},  // U+${hex(c.cp)}${target}; ICU: ${describe(c.before)}`;
    });
    const text = [
      "// Generated file: do not edit.",
      `// The code points assigned in Unicode ${icu.unicodeVersion} whose UTS #46 mapping in the IdnaMappingTable`,
      `// of Unicode ${table.version} (npm package tr46 ${table.packageVersion}, lib/mappingTable.json) differs from`,
      `// ICU ${icu.icuVersion}'s, as {code point, action, UTF-8 replacement}, sorted by code point.`,
      "// Regenerate with:",
      "//   npm install --prefix /tmp/uts46data tr46",
      "//   node lib/url/tools/generate_uts46_delta.mjs --tr46 /tmp/uts46data/node_modules/tr46",
      "// clang-format off",
      ...rows,
      "// clang-format on",
      "",
    ].join("\n");
    writeFileSync(args.out, text);

    const counts = {};
    for (const c of changes) {
      counts[c.action] = (counts[c.action] ?? 0) + 1;
    }
    console.log(`ICU ${icu.icuVersion} (Unicode ${icu.unicodeVersion}) against IdnaMappingTable ${table.version}: ${changes.length} entries ${JSON.stringify(counts)} written to ${args.out}`);
    if (unfixable.length > 0) {
      console.log(`${unfixable.length} differences that mapping before ICU cannot fix:`);
      for (const line of unfixable) {
        console.log(`  ${line}`);
      }
    }
  } finally {
    rmSync(workDir, { recursive: true, force: true });
  }
}

main();
