// The built page served on 127.0.0.1 at a free port, for the checks and the
// benchmarks that load it in a browser: the page's files from a directory,
// and files of the caller's own (scripts, a blank page) by their path.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.wasm': 'application/wasm',
  '.txt': 'text/plain; charset=utf-8',
  '.webmanifest': 'application/manifest+json',
  '.png': 'image/png',
};

// `pageDir()`: the directory served at the moment; `files`: a Map from a path
// to its body, answered first; `down()`: true while nothing is answered (the
// network gone). Resolves to the server and its origin.
export async function servePage(pageDir, files = new Map(), down = () => false) {
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    if (down()) {
      res.writeHead(503);
      return res.end();
    }
    const send = (body, name) => {
      res.writeHead(200, {'Content-Type': types[path.extname(name)] || 'application/octet-stream'});
      res.end(body);
    };
    if (files.has(url.pathname)) return send(files.get(url.pathname), url.pathname);
    const dir = pageDir();
    const file = path.join(dir, url.pathname === '/' ? 'index.html' : path.normalize(url.pathname));
    if (!file.startsWith(dir + path.sep)) {
      res.writeHead(403);
      return res.end();
    }
    fs.readFile(file, (err, body) => {
      if (err) {
        res.writeHead(404);
        return res.end();
      }
      send(body, file);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {server, origin: `http://127.0.0.1:${server.address().port}`};
}
