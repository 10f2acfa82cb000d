// A small static file server on 127.0.0.1 for the site and the tests:
//   node web/serve.mjs FOLDER [PORT]       serves FOLDER, prints its address
// Imported, serve({'/': folder, '/carts/': other}) mounts folders under
// prefixes and resolves to {server, url}.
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
  return file;
}

export function serve(mounts, port = 0) {
  const server = http.createServer((request, response) => {
    let file = null;
    try {
      file = fileFor(mounts, new URL(request.url, 'http://127.0.0.1').pathname);
    } catch {
      // An address that is no URL: answered as not found.
    }
    fs.stat(file ?? '', (error, stat) => {
      if (error || !stat.isFile()) {
        response.writeHead(404, {'Content-Type': 'text/plain'});
        response.end('not found\n');
        return;
      }
      response.writeHead(200, {
        'Content-Type': kTypes[path.extname(file)] ?? 'application/octet-stream',
        'Content-Length': stat.size,
        'Cache-Control': 'no-cache',
      });
      if (request.method === 'HEAD') return response.end();
      fs.createReadStream(file).pipe(response);
    });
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
