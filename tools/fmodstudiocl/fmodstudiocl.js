#!/usr/bin/env node
'use strict';
// Stand-in for FMOD Studio's command-line tool on machines without FMOD Studio. Called the way
// the engine calls the real one:
//
//   fmodstudiocl.exe -script <script.js> <project.fspro>
//
// Install it as "<root>/FMOD SoundSystem/FMOD Studio X.Y.Z/fmodstudiocl.exe" through a symbolic
// link to this file (Node finds project_model.js next to the link's target), with ProgramFiles
// naming <root>.
//
// It opens the project from its metadata XML, runs the script in a sandbox that sees only
// `studio` and `console`, and prints the script's console output. Tests make it misbehave through
// environment variables:
//   FMODSTUDIOCL_STANDIN_SILENT=1        print nothing at all and end
//   FMODSTUDIOCL_STANDIN_FAIL_OPEN=1     fail to open the project, as a broken project does
//   FMODSTUDIOCL_STANDIN_CRLF=1          end every printed line with "\r\n"
//   FMODSTUDIOCL_STANDIN_TWO_MARKERS=1   print each console line first cut off halfway, then whole
//   FMODSTUDIOCL_STANDIN_FLOOD_BYTES=n   print n bytes of filler before each console line
//   FMODSTUDIOCL_STANDIN_THROW=<member>  make one scripting call or property throw when used
//   FMODSTUDIOCL_STANDIN_SLEEP_MS=n      stay alive n ms after the script has run
//   FMODSTUDIOCL_STANDIN_FILE_PATH=text  what studio.project.filePath reports
//   FMODSTUDIOCL_STANDIN_NO_LOADING_LINE=1  leave out the "Loading project" progress line

const fs = require('fs');
const path = require('path');
const vm = require('vm');
const { loadProject } = require('./project_model.js');

const env = process.env;
const lineEnd = env.FMODSTUDIOCL_STANDIN_CRLF === '1' ? '\r\n' : '\n';

// Synchronous writes straight to the descriptors, so nothing is lost when the process ends.
function writeAll(fd, text) {
  let buffer = Buffer.from(text, 'utf8');
  while (buffer.length > 0) {
    try {
      const written = fs.writeSync(fd, buffer);
      buffer = buffer.subarray(written);
    } catch (e) {
      if (e.code !== 'EAGAIN') throw e;
    }
  }
}

function printLine(fd, text) {
  writeAll(fd, text + lineEnd);
}

function fail(message, status) {
  printLine(2, message);
  process.exit(status);
}

function consoleLine(fd, args) {
  const text = Array.prototype.map.call(args, (a) => String(a)).join(' ');
  if (env.FMODSTUDIOCL_STANDIN_TWO_MARKERS === '1') {
    printLine(fd, text.slice(0, Math.floor(text.length / 2)));
  }
  const flood = parseInt(env.FMODSTUDIOCL_STANDIN_FLOOD_BYTES || '0', 10);
  if (flood > 0) {
    const line = '.'.repeat(99) + '\n';
    let left = flood;
    const block = line.repeat(100);
    while (left >= block.length) {
      writeAll(fd, block);
      left -= block.length;
    }
    writeAll(fd, '.'.repeat(left));
    writeAll(fd, '\n');
  }
  printLine(fd, text);
}

function main(argv) {
  if (argv.length !== 3 || argv[0] !== '-script') {
    fail('usage: fmodstudiocl.exe -script <script.js> <project.fspro>', 2);
  }
  const [, scriptPath, projectPath] = argv;
  if (env.FMODSTUDIOCL_STANDIN_SILENT === '1') process.exit(0);

  let scriptText;
  try {
    scriptText = fs.readFileSync(scriptPath, 'utf8');
  } catch (e) {
    fail('Error: could not read script ' + scriptPath + ': ' + e.message, 1);
  }

  // Progress and errors go to standard error, the script's console.log to standard output.
  if (env.FMODSTUDIOCL_STANDIN_NO_LOADING_LINE !== '1') printLine(2, 'Loading project ' + projectPath);
  let api;
  try {
    if (env.FMODSTUDIOCL_STANDIN_FAIL_OPEN === '1') throw new Error('simulated');
    if (path.extname(projectPath).toLowerCase() !== '.fspro' || !fs.statSync(projectPath).isFile()) {
      throw new Error('not a project file');
    }
    api = loadProject(projectPath, {
      failOn: env.FMODSTUDIOCL_STANDIN_THROW,
      filePath: env.FMODSTUDIOCL_STANDIN_FILE_PATH,
    });
  } catch (e) {
    writeAll(2, 'Error: failed to open project' + lineEnd + lineEnd + lineEnd);
    process.exit(1);
  }

  const sandboxConsole = {
    log: function log() { consoleLine(1, arguments); },
    warn: function warn() { consoleLine(2, arguments); },
    error: function error() { consoleLine(2, arguments); },
  };
  const context = vm.createContext({ studio: api, console: sandboxConsole });
  try {
    vm.runInContext(scriptText, context, { filename: scriptPath });
  } catch (e) {
    printLine(2, 'Script error: ' + String(e));
    process.exitCode = 1;
  }

  // A test holds the tool here, after its report, to act while the check is still running: the
  // tool says so through the "ready" FIFO and waits until the test opens and closes "release".
  const hold = env.FMODSTUDIOCL_STANDIN_HOLD;
  if (hold) {
    fs.writeFileSync(path.join(hold, 'ready'), 'held');
    fs.readFileSync(path.join(hold, 'release'));
  }
  const sleep = parseInt(env.FMODSTUDIOCL_STANDIN_SLEEP_MS || '0', 10);
  if (sleep > 0) setTimeout(() => {}, sleep);
}

main(process.argv.slice(2));
