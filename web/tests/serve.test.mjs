// The test server's answers to addresses it cannot serve: each one a 404,
// and the server still there for the next request.
//   node --test web/tests/
import {after, before, test} from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';

import {serve} from '../serve.mjs';

let server, port, folder;

before(async () => {
  folder = fs.mkdtempSync(path.join(os.tmpdir(), 'vop-serve-'));
  // A file beside the served folder, which no address may reach.
  fs.mkdirSync(path.join(folder, 'site'));
  fs.writeFileSync(path.join(folder, 'site', 'kept.txt'), 'kept\n');
  fs.writeFileSync(path.join(folder, 'outside.txt'), 'outside\n');
  const served = await serve({'/': path.join(folder, 'site')});
  server = served.server;
  port = server.address().port;
});

after(() => {
  server?.close();
  if (folder) fs.rmSync(folder, {recursive: true, force: true});
});

// The path goes out as written (no client-side normalising or escaping).
function get(rawPath) {
  return new Promise((resolve, reject) => {
    const request = http.request({host: '127.0.0.1', port, path: rawPath, method: 'GET'}, (response) => {
      let body = '';
      response.setEncoding('utf8');
      response.on('data', (chunk) => (body += chunk));
      response.on('end', () => resolve({status: response.statusCode, body}));
    });
    request.on('error', reject);
    request.end();
  });
}

test('unservable addresses are answered 404 and the server goes on', async () => {
  for (const rawPath of ['/%00', '/kept.txt%00', '/%zz', '/%', '/../outside.txt', '/%2e%2e/outside.txt', '/..%2foutside.txt', '/missing.txt']) {
    const {status} = await get(rawPath);
    assert.equal(status, 404, rawPath);
    const kept = await get('/kept.txt');
    assert.deepEqual(kept, {status: 200, body: 'kept\n'}, `after ${rawPath}`);
  }
});
