// The TypeScript declarations: tests/web/types/usage.ts, a program using the
// package as one installed from npm, type-checked strictly against
// skyfork.d.ts by Debian's tsc and then run under Node.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { copyFileSync, mkdirSync, symlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { promisify } from "node:util";

import { hasProgram, packageDir, scratch, sourceDir } from "./support.js";

const run = promisify(execFile);
const skip = !(await hasProgram("tsc")) && "tsc is not installed (apt-get install node-typescript)";

test("a TypeScript program type-checks against the declarations and runs", { skip }, async () => {
  const work = scratch();
  try {
    mkdirSync(join(work.dir, "node_modules"));
    symlinkSync(packageDir, join(work.dir, "node_modules", "skyfork"));
    writeFileSync(join(work.dir, "package.json"), JSON.stringify({ type: "module" }));
    for (const name of ["usage.ts", "tsconfig.json"]) copyFileSync(join(sourceDir, "tests/web/types", name), join(work.dir, name));
    try {
      await run("tsc", ["-p", work.dir]);
    } catch (e) {
      assert.fail(`tsc refused the program: ${e.stdout}${e.stderr}`);
    }
    const { stdout } = await run(process.execPath, [join(work.dir, "usage.js")]);
    assert.equal(stdout.trim(), "the declared API works");
  } finally {
    work.remove();
  }
});
