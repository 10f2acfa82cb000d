// A small static file server on 127.0.0.1 for the site and the tests:
//   node web/serve.mjs FOLDER [PORT]       serves FOLDER, prints its address
// Imported, serve({'/': folder, '/carts/': other}) mounts folders under
// prefixes and resolves to {server, url}. It answers GET and HEAD only, with
// regular files whose real path is inside their folder; a file it cannot
// read is answered 403 or 500, and the server goes on. A .wasm, .js or .html
// file goes out gzip-compressed to a browser that takes gzip, when the build
// left FILE.gz beside it, no older than the file.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',  // lets the browser compile it while it arrives
  '.css': 'text/css; charset=utf-8',
  '.txt': 'text/plain; charset=utf-8',
};

// The types sent compressed, and the compressed copy's name.
const kCompressed = new Set(['.wasm', '.js', '.html']);
const kGzipSuffix = '.gz';

// Whether an Accept-Encoding header takes gzip: named (or *) with no q=0.
export function acceptsGzip(header) {
  if (!header) return false;
  return header.split(',').some((part) => {
    const [coding, ...params] = part.trim().toLowerCase().split(';').map((p) => p.trim());
    if (coding !== 'gzip' && coding !== '*') return false;
    const q = params.find((p) => p.startsWith('q='));
    return !q || Number(q.slice(2)) > 0;
  });
}

const kStatusText = {403: 'forbidden', 404: 'not found', 405: 'method not allowed', 500: 'could not be read'};

// {folder, file} for an address, or null when it names nothing servable.
function fileFor(mounts, urlPath) {
  let decoded;
  try {
    decoded = decodeURIComponent(urlPath);
  } catch {
    return null;
  }
  // fs takes no NUL in a path: it throws at once rather than answering.
  if (decoded.includes('\0')) return null;
  // The longest prefix wins; nothing outside a mounted folder is served.
  const prefix = Object.keys(mounts).filter((p) => decoded.startsWith(p)).sort((a, b) => b.length - a.length)[0];
  if (prefix === undefined) return null;
  const folder = path.resolve(mounts[prefix]);
  let file = path.resolve(folder, '.' + path.posix.normalize('/' + decoded.slice(prefix.length)));
  if (file !== folder && !file.startsWith(folder + path.sep)) return null;
  if (file === folder || decoded.endsWith('/')) file = path.join(file, 'index.html');
  return {folder, file};
}

function statusFor(error) {
  if (error.code === 'EACCES' || error.code === 'EPERM') return 403;
  if (error.code === 'ENOENT' || error.code === 'ENOTDIR' || error.code === 'ELOOP') return 404;
  return 500;
}

// The file's bytes, or the status that answers it. Read whole before the
// answer starts, so that a read that fails midway (EIO) is still a 500; the
// site's files are a few megabytes.
async function readServable(found, head) {
  if (!found) return {status: 404};
  let handle;
  try {
    // Both real paths: a link may lead out of the folder, and the folder
    // itself may be reached through one.
    const folder = await fs.promises.realpath(found.folder);
    const real = await fs.promises.realpath(found.file);
    if (!real.startsWith(folder + path.sep)) return {status: 404};
    // Without blocking: a FIFO planted there would hold the open.
    handle = await fs.promises.open(real, fs.constants.O_RDONLY | fs.constants.O_NONBLOCK);
    const stat = await handle.stat();
    if (!stat.isFile()) return {status: 404};
    return {status: 200, name: found.file, size: stat.size, mtimeMs: stat.mtimeMs, bytes: head ? null : await handle.readFile()};
  } catch (error) {
    return {status: statusFor(error)};
  } finally {
    await handle?.close().catch(() => {});
  }
}

function answer(response, status, headers = {}) {
  response.writeHead(status, {'Content-Type': 'text/plain', ...headers});
  response.end(`${kStatusText[status]}\n`);
}

export function serve(mounts, port = 0) {
  const server = http.createServer(async (request, response) => {
    if (request.method !== 'GET' && request.method !== 'HEAD') return answer(response, 405, {'Allow': 'GET, HEAD'});
    let found = null;
    try {
      found = fileFor(mounts, new URL(request.url, 'http://127.0.0.1').pathname);
    } catch {
      // An address that is no URL: answered as not found.
    }
    const head = request.method === 'HEAD';
    const read = await readServable(found, head);
    if (read.status !== 200) return answer(response, read.status);
    const type = path.extname(read.name);
    const headers = {'Content-Type': kTypes[type] ?? 'application/octet-stream', 'Cache-Control': 'no-cache'};
    let sent = read;
    if (kCompressed.has(type)) {
      headers['Vary'] = 'Accept-Encoding';
      if (acceptsGzip(request.headers['accept-encoding'])) {
        // The copy is checked as the file was; a stale one (the file edited
        // since the build) is not sent.
        const gzip = await readServable({folder: found.folder, file: found.file + kGzipSuffix}, head);
        if (gzip.status === 200 && gzip.mtimeMs >= read.mtimeMs) {
          sent = gzip;
          headers['Content-Encoding'] = 'gzip';
        }
      }
    }
    headers['Content-Length'] = head ? sent.size : sent.bytes.length;
    response.writeHead(200, headers);
    response.end(head ? undefined : sent.bytes);
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve({server, url: `http://127.0.0.1:${server.address().port}/`}));
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const folder = process.argv[2];
  if (!folder || !fs.existsSync(folder)) {
    console.error('usage: node serve.mjs FOLDER [PORT]');
    process.exit(2);
  }
  const {url} = await serve({'/': folder}, Number(process.argv[3] ?? 8080));
  console.log(`Serving ${folder} at ${url} (Ctrl+C ends it)`);
  console.log(`The demo: ${url}play.html?rom=vopdemo.nes`);
}
