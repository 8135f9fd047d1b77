// Runs examples/node_host.js against the built worker, whose path is the first argument.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { execFile } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const repo = path.resolve(__dirname, '..', '..');
const { ClockReader, UnreadableRegion, WorkerDied, WorkerTimedOut } = require(path.join(repo, 'examples', 'node_host.js'));

const worker = process.argv[2];
const clockPicture = path.join(repo, 'examples', 'pictures', 'clock.png');
const failureText = '无法读取所选时间区域';
// A loaded machine can take far longer than a host would wait; the time limit itself is tested on its own.
const patient = { timeoutMs: 240000 };

if (!worker) {
  throw new Error('usage: node_host_test.js WORKER');
}

// A stand-in worker that never answers the request for the picture "Hang" (base64 SGFuZw==) and answers any
// other at once.
const hangingWorker = `while IFS= read -r line; do
  case "$line" in *SGFuZw==*) exec sleep 600;; esac
  echo '{"candidates":[{"text":"12:34","confidence":0.9}]}'
done`;

/** Whether a process with this id runs (a zombie does not count). */
function processRuns(pid) {
  try {
    return fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1][0] !== 'Z';
  } catch {
    return false;
  }
}

/** Whether `pid` has ended within `ms`: a killed process needs a moment to go, longer on a loaded machine. */
async function endsWithin(pid, ms) {
  for (const deadline = Date.now() + ms; processRuns(pid); ) {
    if (Date.now() > deadline) {
      return false;
    }
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  return true;
}

/** A stand-in worker: a shell script in a fresh folder, its body made by `bodyFor(folder)`. */
function writeScript(bodyFor) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'trr-node-host-'));
  const script = path.join(folder, 'worker.sh');
  fs.writeFileSync(script, `#!/bin/sh\n${bodyFor(folder)}\n`, { mode: 0o755 });
  return { folder, script };
}

test('a clock picture gives its candidate and a non-picture the failure', async () => {
  const reader = new ClockReader(worker, patient);
  try {
    const [candidate, ...others] = await reader.readClockTimes(fs.readFileSync(clockPicture));
    assert.deepEqual(others, []);
    assert.equal(candidate.text, '12:34');
    assert.ok(candidate.confidence > 0.5 && candidate.confidence <= 1, `confidence ${candidate.confidence}`);
    const firstWorker = reader.workerPid;

    await assert.rejects(reader.readClockTimes(Buffer.from('this is not a picture')), (error) => {
      assert.ok(error instanceof UnreadableRegion);
      assert.equal(error.message, failureText);
      return true;
    });

    // A failed request leaves the same worker running and answering.
    const again = await reader.readClockTimes(fs.readFileSync(clockPicture));
    assert.deepEqual(again.map((c) => c.text), ['12:34']);
    assert.equal(reader.workerPid, firstWorker);
  } finally {
    await reader.close();
  }
});

test('requests made at once are answered in turn, each with its own response', async () => {
  const reader = new ClockReader(worker, patient);
  try {
    const clock = fs.readFileSync(clockPicture);
    const outcomes = await Promise.allSettled([
      reader.readClockTimes(clock),
      reader.readClockTimes(Buffer.from('not a picture')),
      reader.readClockTimes(clock),
    ]);
    assert.deepEqual(outcomes.map((o) => o.status), ['fulfilled', 'rejected', 'fulfilled']);
    assert.equal(outcomes[0].value[0].text, '12:34');
    assert.ok(outcomes[1].reason instanceof UnreadableRegion);
    assert.equal(outcomes[2].value[0].text, '12:34');
  } finally {
    await reader.close();
  }
});

test('a killed worker is restarted and the request sent again', async () => {
  const reader = new ClockReader(worker, patient);
  try {
    await reader.readClockTimes(fs.readFileSync(clockPicture));
    const killed = reader.workerPid;
    process.kill(killed, 'SIGKILL');
    const candidates = await reader.readClockTimes(fs.readFileSync(clockPicture));
    assert.deepEqual(candidates.map((c) => c.text), ['12:34']);
    assert.notEqual(reader.workerPid, null);
    assert.notEqual(reader.workerPid, killed);
  } finally {
    await reader.close();
  }
});

test('a worker that dies at once is started twice, then reported', async () => {
  const { folder, script } = writeScript((dir) => `echo started >> '${dir}/starts'`);
  const reader = new ClockReader(script);
  try {
    await assert.rejects(reader.request(Buffer.from('any bytes')), WorkerDied);
    assert.deepEqual(fs.readFileSync(path.join(folder, 'starts'), 'utf8').split('\n'), ['started', 'started', '']);
  } finally {
    await reader.close();
    fs.rmSync(folder, { recursive: true, force: true });
  }
});

test('a request that times out is unreadable, and the next is answered by a fresh worker', async () => {
  const { folder, script } = writeScript(() => hangingWorker);
  const reader = new ClockReader(script, { timeoutMs: 500 });
  try {
    assert.deepEqual((await reader.readClockTimes(Buffer.from('one'))).map((c) => c.text), ['12:34']);
    const stuck = reader.workerPid;
    await assert.rejects(reader.readClockTimes(Buffer.from('Hang')), (error) => {
      assert.ok(error instanceof UnreadableRegion);
      assert.ok(error instanceof WorkerTimedOut);
      return true;
    });
    assert.notEqual(reader.workerPid, null);
    assert.notEqual(reader.workerPid, stuck);
    assert.deepEqual((await reader.readClockTimes(Buffer.from('two'))).map((c) => c.text), ['12:34']);
    assert.ok(await endsWithin(stuck, 5000), 'the stuck worker still runs');
  } finally {
    await reader.close();
    fs.rmSync(folder, { recursive: true, force: true });
  }
});

test('the command line prints one line per picture', async () => {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'trr-node-host-'));
  const notAPicture = path.join(folder, 'notes.txt');
  fs.writeFileSync(notAPicture, '12:34 in words, not in pixels\n');
  try {
    const { stdout, stderr } = await new Promise((resolve, reject) => {
      execFile(process.execPath, [path.join(repo, 'examples', 'node_host.js'), worker, clockPicture, notAPicture],
        { timeout: patient.timeoutMs }, (error, stdout, stderr) => (error ? reject(error) : resolve({ stdout, stderr })));
    });
    assert.equal(stderr, '');
    const lines = stdout.split('\n');
    assert.equal(lines.length, 3, stdout);
    assert.match(lines[0], /clock\.png: 12:34 \([01]\.\d\d\)$/);
    assert.equal(lines[1], `${notAPicture}: unreadable: ${failureText}`);
    assert.equal(lines[2], '');
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
});
