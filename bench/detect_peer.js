// Runs the npm package encoding-japanese (Encoding.detect) on every sample of a
// detection set: prints "NAME\tRESULT" per line of labels.tsv.
//   node detect_peer.js SET_DIR   (NODE_PATH names where encoding-japanese is)
'use strict';
const fs = require('fs');
const path = require('path');
const Encoding = require('encoding-japanese');

const dir = process.argv[2];
const lines = fs.readFileSync(path.join(dir, 'labels.tsv'), 'utf8').split('\n');
const out = [];
for (const line of lines) {
  if (!line) continue;
  const name = line.split('\t')[0];
  const result = Encoding.detect(fs.readFileSync(path.join(dir, name)));
  out.push(name + '\t' + (result === false ? 'false' : result));
}
process.stdout.write(out.join('\n') + '\n');
