// Writes the playground as one HTML file: the page's template with the
// style sheets, the worker's code (as text the page turns into a worker) and
// the page's code put in, so that it opens from file:// with nothing to fetch.
//   node assemble.mjs TEMPLATE OUT --style A.css... --worker WORKER.js --page PAGE.js
import { readFileSync, renameSync, writeFileSync } from "node:fs";

const [template, out, ...rest] = process.argv.slice(2);
const parts = { style: [], worker: [], page: [] };
let into = null;
for (const arg of rest) {
  if (arg.startsWith("--")) into = parts[arg.slice(2)];
  else into.push(readFileSync(arg, "utf8"));
}
// Inside a script element only "</script" ends it early; "<\/" means the same in JavaScript.
const script = (code) => code.replaceAll("</script", "<\\/script");
const slots = {
  "/*STYLE*/": parts.style.join("\n").replaceAll("</style", "<\\/style"),
  "/*WORKER*/": script(parts.worker.join("\n")),
  "/*PAGE*/": script(parts.page.join("\n")),
};
let html = readFileSync(template, "utf8");
for (const [slot, text] of Object.entries(slots)) {
  if (!html.includes(slot)) throw new Error(`${template} has no ${slot}`);
  html = html.replace(slot, () => text);
}
writeFileSync(`${out}.tmp`, html);
renameSync(`${out}.tmp`, out);
