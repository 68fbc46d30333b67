// Time from starting a program to its window on screen, and the memory of the program with its
// WebKit processes at that moment (proportional set size, so shared pages count once), for the
// desktop program and for a bare WebKitGTK window loading an empty page, alternating in one run.
//   node first_view.mjs PROGRAM BARE_WINDOW [RUNS]
import {spawn, spawnSync} from 'node:child_process';
import {mkdtempSync, readdirSync, readFileSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';

const [program, bare, runsText] = process.argv.slice(2);
if (!program || !bare) {
  console.error('usage: node first_view.mjs PROGRAM BARE_WINDOW [RUNS]');
  process.exit(2);
}
const runs = Number(runsText || 7);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function mapped(title) {
  return spawnSync('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`],
                   {encoding: 'utf8'}).stdout.trim() !== '';
}

function children() {
  const tree = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!tree.has(ppid)) tree.set(ppid, []);
      tree.get(ppid).push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  return tree;
}

function pssKiB(root) {
  const tree = children();
  let total = 0;
  const stack = [root];
  while (stack.length) {
    const pid = stack.pop();
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      total += Number(/^Pss:\s+(\d+)/m.exec(rollup)?.[1] || 0);
    } catch {
      // gone meanwhile
    }
    stack.push(...(tree.get(pid) || []));
  }
  return total;
}

async function measure(binary, title) {
  const home = mkdtempSync(join(tmpdir(), 'tolvaric-bench-'));
  const started = process.hrtime.bigint();
  const child = spawn(binary, [], {env: {...process.env, XDG_DATA_HOME: home}, stdio: 'ignore'});
  try {
    const limit = Date.now() + 30000;
    while (!mapped(title)) {
      if (Date.now() > limit) throw new Error(`${binary} showed no window within 30 s`);
      await sleep(2);
    }
    const ms = Number(process.hrtime.bigint() - started) / 1e6;
    await sleep(1000);  // what the window holds once it settled
    return {ms, kib: pssKiB(child.pid)};
  } finally {
    child.kill('SIGTERM');
    await Promise.race([new Promise((resolve) => child.once('exit', resolve)), sleep(5000)]);
    rmSync(home, {recursive: true, force: true});
  }
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const results = {program: [], bare: []};
for (let i = 0; i < runs; ++i) {
  results.bare.push(await measure(bare, 'Bare WebKitGTK window'));
  results.program.push(await measure(program, 'Tolvaric Engine'));
}
const row = (name, list) => {
  const ms = median(list.map((r) => r.ms));
  const mib = median(list.map((r) => r.kib)) / 1024;
  console.log(`${name.padEnd(22)} first view ${ms.toFixed(0).padStart(5)} ms   memory ${mib.toFixed(1)} MiB`);
  return {ms, mib};
};
const ours = row('Tolvaric Engine', results.program);
const base = row('bare WebKitGTK window', results.bare);
console.log(`ratio                  first view ${(ours.ms / base.ms).toFixed(2)}x        memory ${(ours.mib / base.mib).toFixed(2)}x   (goal: within 1.5x; medians of ${runs})`);
