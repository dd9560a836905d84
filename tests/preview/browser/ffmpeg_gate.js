// A gate between the preview server and the ffmpeg that decodes the luma
// frames Track follows, so that a test sees the tracking stand at a frame of
// its choosing rather than racing it.
//
// gate(dir) makes a folder to put first on the server's PATH: its `ffmpeg`
// runs the real one, and for luma frames (`-pix_fmt gray`) passes them on
// only as the test lets them through. Each such ffmpeg connects to the
// gate; while the gate is not armed it is let through at once, else
// nextReader() resolves with it (in the order they came), let(reader, n)
// passes n more frames and letAll(reader) the rest.
//
// Run as a program (by the `ffmpeg` it writes), this file is that gated
// ffmpeg: GATE_FFMPEG, GATE_SOCKET and GATE_FRAME_BYTES say which ffmpeg,
// where the gate is and how large a frame is.
"use strict";
const { spawn, execFileSync } = require("node:child_process");
const fs = require("node:fs");
const net = require("node:net");
const path = require("node:path");

function gatedFfmpeg() {
  const frameBytes = Number(process.env.GATE_FRAME_BYTES);
  const ffmpeg = spawn(process.env.GATE_FFMPEG, process.argv.slice(2), { stdio: ["ignore", "pipe", "inherit"] });
  const queue = [];
  let allowed = 0, open = false, code = null;
  const finish = () => {
    if (code === null || queue.length) return;
    gate.end();
    process.stdout.end(() => process.exit(code));
  };
  const flush = () => {
    while (queue.length && (open || allowed > 0)) {
      let chunk = queue[0];
      if (!open && chunk.length > allowed) {
        queue[0] = chunk.subarray(allowed);
        chunk = chunk.subarray(0, allowed);
      } else {
        queue.shift();
      }
      if (!open) allowed -= chunk.length;
      process.stdout.write(chunk);
    }
    if (queue.length) ffmpeg.stdout.pause();
    else ffmpeg.stdout.resume();
    finish();
  };
  ffmpeg.stdout.on("data", (d) => {
    queue.push(d);
    flush();
  });
  ffmpeg.on("exit", (c, signal) => {
    code = signal ? 1 : c;
    finish();
  });
  // The server stopped reading: the ffmpeg behind goes too.
  process.stdout.on("error", () => {
    ffmpeg.kill("SIGKILL");
    process.exit(1);
  });
  const gate = net.connect(process.env.GATE_SOCKET);
  gate.on("data", (d) => {
    for (const c of d.toString()) {
      if (c === "+") allowed += frameBytes;
      if (c === "*") open = true;
    }
    flush();
  });
  gate.on("error", () => {
    open = true;
    flush();
  });
}

// The folder for the server's PATH and the gate's controls. frameBytes is
// the size of one luma frame of the clip (width x height).
function gate(dir, frameBytes) {
  const realFfmpeg = execFileSync("sh", ["-c", "command -v ffmpeg"], { encoding: "utf8" }).trim();
  // Short: a socket's path holds 108 bytes.
  const socketDir = fs.mkdtempSync("/tmp/sf.");
  const socket = path.join(socketDir, "g");
  const bin = path.join(dir, "gate-bin");
  fs.mkdirSync(bin);
  const quote = (s) => `'${s.replace(/'/g, "'\\''")}'`;
  fs.writeFileSync(path.join(bin, "ffmpeg"), [
    "#!/bin/sh",
    `export GATE_FFMPEG=${quote(realFfmpeg)} GATE_SOCKET=${quote(socket)} GATE_FRAME_BYTES=${frameBytes}`,
    `case " $* " in *" -pix_fmt gray "*) exec ${quote(process.execPath)} ${quote(__filename)} "$@" ;; esac`,
    `exec ${quote(realFfmpeg)} "$@"`,
    ""].join("\n"), { mode: 0o755 });

  let armed = false;
  const waiting = [], arrived = [];
  const server = net.createServer((reader) => {
    reader.on("error", () => {});
    if (!armed) return reader.write("*");
    const next = waiting.shift();
    if (next) next(reader);
    else arrived.push(reader);
  });
  const listening = new Promise((resolve) => server.listen(socket, resolve));
  return {
    bin,
    listening,
    // From now on each reader waits for the test.
    arm: () => (armed = true),
    disarm: () => (armed = false),
    nextReader: () => new Promise((resolve) => (arrived.length ? resolve(arrived.shift()) : waiting.push(resolve))),
    let: (reader, frames) => reader.write("+".repeat(frames)),
    letAll: (reader) => reader.write("*"),
    close: () => {
      server.close();
      fs.rmSync(socketDir, { recursive: true, force: true });
    },
  };
}

if (require.main === module) gatedFfmpeg();
module.exports = { gate };
