// Decodes one AMF3 value from a file with bytearray-node, repeatedly, and prints the median
// time of one decode in milliseconds on the first line and the decoded value as JSON on the
// second (dates as {"date": ms}, byte arrays as {"bytes": hex}).
//   node decode.js FILE [RUNS]
'use strict';
const fs = require('fs');
const ByteArray = require('bytearray-node');

const file = process.argv[2];
const runs = Math.max(1, parseInt(process.argv[3] || '50', 10));
const wire = fs.readFileSync(file);

function decode() {
  const ba = new ByteArray(wire);
  ba.objectEncoding = 3;
  ba.position = 0;
  return ba.readObject();
}

function plain(v) {
  if (v instanceof Date) return { date: v.getTime() };
  if (Buffer.isBuffer(v)) return { bytes: v.toString('hex') };
  if (v && typeof v.buffer !== 'undefined' && v.constructor && v.constructor.name === 'ByteArray')
    return { bytes: Buffer.from(v.buffer).toString('hex') };
  if (Array.isArray(v)) return v.map(plain);
  if (v && typeof v === 'object') {
    const o = {};
    for (const k of Object.keys(v)) o[k] = plain(v[k]);
    return o;
  }
  return v;
}

let value;
for (let i = 0; i < 5; ++i) value = decode(); // warm-up
const times = [];
for (let i = 0; i < runs; ++i) {
  const t0 = process.hrtime.bigint();
  value = decode();
  times.push(Number(process.hrtime.bigint() - t0) / 1e6);
}
times.sort((a, b) => a - b);
process.stdout.write(times[Math.floor(times.length / 2)].toFixed(4) + '\n');
process.stdout.write(JSON.stringify(plain(value)) + '\n');
