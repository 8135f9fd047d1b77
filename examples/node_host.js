#!/usr/bin/env node
// How a host application drives time-region-reader from Node.js, with no dependencies.
//
// The host keeps one worker running as a child process, writes it one JSON request line per picture and
// reads one JSON response line back. When the worker has died, the next request starts a fresh one and is
// sent again, once. A response that does not come within a time limit makes the region unreadable: the stuck
// worker is killed, so that a late line can never pair later responses with the wrong requests, and a fresh
// one is started for the next request.
//
// Usage: node_host.js WORKER PICTURE...
// prints, for each picture, the clock times read off it or the worker's failure text.

'use strict';

const { spawn } = require('node:child_process');
const fs = require('node:fs');

/** The worker got no picture out of the request, or could not recognize it; the message is the worker's. */
class UnreadableRegion extends Error {}

/** The worker ended, or could not be reached, before it answered. */
class WorkerDied extends Error {}

/**
 * The worker did not answer within the time limit: the region is unreadable. The worker was killed and a
 * fresh one started.
 */
class WorkerTimedOut extends UnreadableRegion {}

/**
 * One running worker and the requests sent to it, one at a time. Call close() when done. `timeoutMs` is how
 * long one response may take before the worker is taken for stuck and stopped.
 */
class ClockReader {
  constructor(workerPath, { timeoutMs = 60000 } = {}) {
    this.workerPath = workerPath;
    this.timeoutMs = timeoutMs;
    this.worker = null;
    this.queue = Promise.resolve(); // requests wait here for the one before them
  }

  /** The process id of the running worker, or null when none runs yet. */
  get workerPid() {
    return this.worker ? this.worker.child.pid : null;
  }

  /**
   * Resolves to the clock times on `picture` (a Buffer with a PNG, JPEG, ... file), in the recognizer's
   * order, as {text, confidence} objects. Rejects with UnreadableRegion for the failure response and for no
   * answer in time (as WorkerTimedOut), and with WorkerDied when a fresh worker died too.
   */
  async readClockTimes(picture) {
    const response = await this.request(picture);
    if ('error' in response) {
      throw new UnreadableRegion(response.error);
    }
    return response.candidates.map(({ text, confidence }) => ({ text, confidence }));
  }

  /**
   * Resolves to the worker's response object for `picture`; a worker found dead is restarted once. Rejects
   * with WorkerTimedOut when no answer came in time, after replacing the worker.
   */
  request(picture) {
    const line = JSON.stringify({ png: picture.toString('base64') }) + '\n';
    const sent = this.queue.then(async () => {
      try {
        return await this.#exchange(line);
      } catch (error) {
        if (!(error instanceof WorkerDied)) {
          throw error;
        }
        this.#stop();
        return this.#exchange(line);
      }
    });
    this.queue = sent.catch(() => {});
    return sent;
  }

  /** Closes the worker's input, which ends it, and resolves once it has exited; kills it after the time limit. */
  async close() {
    await this.queue;
    const worker = this.worker;
    this.worker = null;
    if (worker && !worker.ended) {
      const exited = new Promise((resolve) => worker.child.once('close', resolve));
      worker.child.stdin.end();
      const timer = setTimeout(() => worker.child.kill('SIGKILL'), this.timeoutMs);
      await exited;
      clearTimeout(timer);
    }
  }

  #start() {
    const child = spawn(this.workerPath, [], { stdio: ['pipe', 'pipe', 'ignore'] });
    const worker = { child, ended: false, pending: null, buffered: '' };
    const end = (reason) => {
      worker.ended = true;
      if (worker.pending) {
        worker.pending.reject(new WorkerDied(reason));
        worker.pending = null;
      }
    };
    child.on('error', (error) => end(`the worker could not run: ${error.message}`));
    // A write to a worker that has died fails with EPIPE; its output ends as well, which is what counts.
    child.stdin.on('error', () => {});
    child.stdout.setEncoding('utf8');
    child.stdout.on('data', (chunk) => {
      worker.buffered += chunk;
      let newline;
      while ((newline = worker.buffered.indexOf('\n')) >= 0) {
        const responseLine = worker.buffered.slice(0, newline);
        worker.buffered = worker.buffered.slice(newline + 1);
        if (worker.pending) {
          worker.pending.resolve(responseLine);
          worker.pending = null;
        }
      }
    });
    child.stdout.on('end', () => end("the worker's output ended"));
    this.worker = worker;
  }

  #stop() {
    if (this.worker) {
      this.worker.child.kill('SIGKILL');
      this.worker = null;
    }
  }

  #exchange(line) {
    if (!this.worker) {
      this.#start();
    }
    const worker = this.worker;
    return new Promise((resolve, reject) => {
      if (worker.ended) {
        reject(new WorkerDied('the worker has ended'));
        return;
      }
      const timer = setTimeout(() => {
        worker.pending = null;
        if (this.worker === worker) {
          this.#stop();
          this.#start(); // the next request finds a worker ready, as after any other
        }
        reject(new WorkerTimedOut(`no response within ${this.timeoutMs} ms`));
      }, this.timeoutMs);
      worker.pending = {
        resolve: (responseLine) => {
          clearTimeout(timer);
          resolve(JSON.parse(responseLine));
        },
        reject: (error) => {
          clearTimeout(timer);
          reject(error);
        },
      };
      worker.child.stdin.write(line);
    });
  }
}

async function main(argv) {
  if (argv.length < 2) {
    process.stderr.write('usage: node_host.js WORKER PICTURE...\n');
    return 2;
  }
  const reader = new ClockReader(argv[0]);
  try {
    for (const picturePath of argv.slice(1)) {
      try {
        const candidates = await reader.readClockTimes(fs.readFileSync(picturePath));
        const times = candidates.map((c) => `${c.text} (${c.confidence.toFixed(2)})`).join(', ');
        console.log(`${picturePath}: ${times || 'no clock time'}`);
      } catch (error) {
        if (!(error instanceof UnreadableRegion)) {
          throw error;
        }
        console.log(`${picturePath}: unreadable: ${error.message}`);
      }
    }
  } finally {
    await reader.close();
  }
  return 0;
}

module.exports = { ClockReader, UnreadableRegion, WorkerDied, WorkerTimedOut };

if (require.main === module) {
  main(process.argv.slice(2)).then((status) => {
    process.exitCode = status;
  });
}
