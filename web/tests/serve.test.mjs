// The test server's answers to what it cannot or must not serve: addresses
// outside its folders and links out of them (404), files it cannot read
// (403, 500), methods other than GET and HEAD (405); the server still there
// for the next request each time; .wasm, .js and .html sent compressed to a
// browser that takes gzip.
//   node --test web/tests/
import {after, before, describe, test} from 'node:test';
import assert from 'node:assert/strict';
import {spawn, spawnSync} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

import zlib from 'node:zlib';

import {acceptsGzip, serve} from '../serve.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
let server, port, folder;

before(async () => {
  folder = fs.mkdtempSync(path.join(os.tmpdir(), 'vop-serve-'));
  // A file beside the served folder, which no address may reach.
  const site = path.join(folder, 'site');
  fs.mkdirSync(site);
  fs.writeFileSync(path.join(site, 'kept.txt'), 'kept\n');
  fs.writeFileSync(path.join(folder, 'outside.txt'), 'outside\n');
  // Links: one inside the folder, the others out of it.
  fs.symlinkSync('kept.txt', path.join(site, 'inside.txt'));
  fs.symlinkSync('../outside.txt', path.join(site, 'out.txt'));
  fs.symlinkSync(folder, path.join(site, 'up'));
  fs.symlinkSync('/proc/self/mem', path.join(site, 'mem'));
  fs.symlinkSync('/etc/passwd', path.join(site, 'passwd'));
  assert.equal(spawnSync('mkfifo', [path.join(site, 'fifo')]).status, 0, 'mkfifo');
  // The server's own memory as a file inside a mounted folder: a read of it
  // fails (EIO) though it opens.
  const served = await serve({'/': site, '/self/': '/proc/self'});
  server = served.server;
  port = server.address().port;
});

after(() => {
  server?.close();
  if (folder) fs.rmSync(folder, {recursive: true, force: true});
});

// The path goes out as written (no client-side normalising or escaping).
function request(rawPath, method = 'GET', to = port, headers = {}) {
  return new Promise((resolve, reject) => {
    const sent = http.request({host: '127.0.0.1', port: to, path: rawPath, method, headers}, (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => {
        const bytes = Buffer.concat(chunks);
        resolve({status: response.statusCode, body: bytes.toString('utf8'), bytes, headers: response.headers});
      });
    });
    sent.on('error', reject);
    sent.end();
  });
}

async function assertStillServes(after, to = port) {
  const kept = await request('/kept.txt', 'GET', to);
  assert.deepEqual({status: kept.status, body: kept.body}, {status: 200, body: 'kept\n'}, `after ${after}`);
}

test('unservable addresses are answered 404 and the server goes on', async () => {
  const paths = ['/%00', '/kept.txt%00', '/%zz', '/%', '/../outside.txt', '/%2e%2e/outside.txt', '/..%2foutside.txt',
    '/missing.txt', '/out.txt', '/up/outside.txt', '/mem', '/passwd', '/fifo', '/self/', '/self/../'];
  for (const rawPath of paths) {
    const {status} = await request(rawPath);
    assert.equal(status, 404, rawPath);
    await assertStillServes(rawPath);
  }
});

test('a link inside the folder is served as its file', async () => {
  assert.deepEqual((({status, body}) => ({status, body}))(await request('/inside.txt')), {status: 200, body: 'kept\n'});
});

test('a file that opens but cannot be read is answered 500 and the server goes on', async () => {
  for (let n = 0; n < 2; ++n) {
    assert.equal((await request('/self/mem')).status, 500);
    await assertStillServes('/self/mem');
  }
});

test('methods other than GET and HEAD are answered 405', async () => {
  const head = await request('/kept.txt', 'HEAD');
  assert.equal(head.status, 200);
  assert.equal(head.headers['content-length'], '5');
  assert.equal(head.body, '');
  for (const method of ['POST', 'PUT', 'DELETE', 'PATCH', 'OPTIONS']) {
    const {status, headers} = await request('/kept.txt', method);
    assert.equal(status, 405, method);
    assert.equal(headers.allow, 'GET, HEAD', method);
    await assertStillServes(method);
  }
});

// A file the server may not read: as root every mode can be read, so the
// server runs as nobody there.
describe('the server from the command line', () => {
  let child, childPort, site;
  before(async () => {
    site = path.join(folder, 'cli');
    fs.mkdirSync(site);
    fs.writeFileSync(path.join(site, 'kept.txt'), 'kept\n');
    fs.writeFileSync(path.join(site, 'secret.txt'), 'secret\n', {mode: 0o000});
    fs.copyFileSync(path.join(here, '../serve.mjs'), path.join(folder, 'serve.mjs'));
    fs.chmodSync(folder, 0o755);
    const asNobody = process.getuid?.() === 0 ? {uid: 65534, gid: 65534} : {};
    child = spawn(process.execPath, [path.join(folder, 'serve.mjs'), site, '0'], {...asNobody, stdio: ['ignore', 'pipe', 'inherit']});
    childPort = await new Promise((resolve, reject) => {
      let out = '';
      child.stdout.on('data', (chunk) => {
        out += chunk;
        const match = /http:\/\/127\.0\.0\.1:(\d+)\//.exec(out);
        if (match) resolve(Number(match[1]));
      });
      child.once('exit', (code) => reject(new Error(`serve.mjs ended (${code}): ${out}`)));
    });
  });
  after(() => child?.kill());

  test('a file it may not read is answered 403 and it goes on', async () => {
    for (let n = 0; n < 2; ++n) {
      assert.equal((await request('/secret.txt', 'GET', childPort)).status, 403);
      assert.equal((await request('/secret.txt', 'HEAD', childPort)).status, 403);
      await assertStillServes('/secret.txt', childPort);
    }
    assert.equal(child.exitCode, null, 'serve.mjs still runs');
  });
});

describe('compressed answers', () => {
  let zipped, zippedPort;
  const files = {'page.html': '<!doctype html>\n<p>a page</p>\n', 'code.js': 'console.log(1);\n'.repeat(50),
    'module.wasm': '\0asm'.repeat(100), 'notes.txt': 'text\n'.repeat(40), 'plain.js': 'no copy beside it\n'};
  before(async () => {
    zipped = path.join(folder, 'zipped');
    fs.mkdirSync(zipped);
    for (const [name, text] of Object.entries(files)) {
      fs.writeFileSync(path.join(zipped, name), text);
      if (name !== 'plain.js') fs.writeFileSync(path.join(zipped, `${name}.gz`), zlib.gzipSync(text));
    }
    // A copy older than its file (edited since the build) is not sent.
    fs.writeFileSync(path.join(zipped, 'stale.js'), 'new\n');
    fs.writeFileSync(path.join(zipped, 'stale.js.gz'), zlib.gzipSync('old\n'));
    const past = new Date(Date.now() - 60000);
    fs.utimesSync(path.join(zipped, 'stale.js.gz'), past, past);
    // A copy that is a link out of the folder is not followed.
    fs.writeFileSync(path.join(zipped, 'linked.js'), 'linked\n');
    fs.writeFileSync(path.join(folder, 'outside.js.gz'), zlib.gzipSync('outside\n'));
    fs.symlinkSync('../outside.js.gz', path.join(zipped, 'linked.js.gz'));
    const served = await serve({'/': zipped});
    zipped = served.server;
    zippedPort = zipped.address().port;
  });
  after(() => zipped?.close());

  // Accept-Encoding values, and whether each takes gzip.
  test('the Accept-Encoding header is read as written', () => {
    const cases = [['gzip', true], ['gzip, deflate, br', true], ['br;q=1.0, gzip;q=0.5', true], ['*', true],
      ['GZIP', true], ['gzip;q=0', false], ['gzip; q=0.000', false], ['br, deflate', false], ['', false],
      [undefined, false], ['x-gzip', false]];
    for (const [header, takes] of cases) assert.equal(acceptsGzip(header), takes, String(header));
  });

  for (const name of ['page.html', 'code.js', 'module.wasm']) {
    test(`${name} is sent compressed to a browser that takes gzip, plain to others`, async () => {
      const zippedAnswer = await request(`/${name}`, 'GET', zippedPort, {'Accept-Encoding': 'gzip, br'});
      assert.equal(zippedAnswer.status, 200);
      assert.equal(zippedAnswer.headers['content-encoding'], 'gzip');
      assert.equal(zippedAnswer.headers.vary, 'Accept-Encoding');
      assert.equal(Number(zippedAnswer.headers['content-length']), zippedAnswer.bytes.length);
      assert.equal(zlib.gunzipSync(zippedAnswer.bytes).toString(), files[name]);
      const head = await request(`/${name}`, 'HEAD', zippedPort, {'Accept-Encoding': 'gzip'});
      assert.equal(Number(head.headers['content-length']), zippedAnswer.bytes.length);
      assert.equal(head.headers['content-encoding'], 'gzip');
      for (const refuses of [{}, {'Accept-Encoding': 'gzip;q=0'}, {'Accept-Encoding': 'br'}]) {
        const plain = await request(`/${name}`, 'GET', zippedPort, refuses);
        assert.equal(plain.headers['content-encoding'], undefined, JSON.stringify(refuses));
        assert.equal(plain.body, files[name]);
        assert.equal(plain.headers.vary, 'Accept-Encoding');
      }
    });
  }

  test('other types, stale copies, links out and files without a copy go plain', async () => {
    const expected = {'/notes.txt': files['notes.txt'], '/plain.js': files['plain.js'], '/stale.js': 'new\n',
      '/linked.js': 'linked\n'};
    for (const [at, body] of Object.entries(expected)) {
      const answer = await request(at, 'GET', zippedPort, {'Accept-Encoding': 'gzip'});
      assert.equal(answer.status, 200, at);
      assert.equal(answer.headers['content-encoding'], undefined, at);
      assert.equal(answer.body, body, at);
    }
  });
});
