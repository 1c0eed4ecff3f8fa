// A loopback stand-in for the three AI services, served over HTTPS with a
// certificate made for the test run, so the program's client keeps its
// certificate checks on. Every request is recorded; answers come from a
// function the test sets, which may take its time (return a promise). The
// stand-in counts the requests it holds at once.

import { createServer } from 'node:https';
import { execFile } from 'node:child_process';
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';

const run = promisify(execFile);

// A throw-away certificate authority and a server certificate for 127.0.0.1
// signed by it; the program is told to trust only that authority.
async function makeCertificates(dir) {
  const file = (name) => join(dir, name);
  const openssl = (...args) => run('openssl', args, { timeout: 30000 });
  await openssl('req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '2',
    '-subj', '/CN=Jottique test authority', '-keyout', file('ca.key'), '-out', file('ca.pem'),
    '-addext', 'basicConstraints=critical,CA:TRUE', '-addext', 'keyUsage=critical,keyCertSign,cRLSign');
  await openssl('req', '-newkey', 'rsa:2048', '-nodes', '-subj', '/CN=127.0.0.1',
    '-keyout', file('server.key'), '-out', file('server.csr'));
  await writeFile(file('server.ext'),
    'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n');
  await openssl('x509', '-req', '-in', file('server.csr'), '-CA', file('ca.pem'), '-CAkey', file('ca.key'),
    '-CAcreateserial', '-days', '2', '-extfile', file('server.ext'), '-out', file('server.pem'));
  return {
    caFile: file('ca.pem'),
    key: await readFile(file('server.key')),
    cert: await readFile(file('server.pem')),
  };
}

// The service a request was meant for, from the path the program uses.
function serviceOf(path) {
  if (path === '/anthropic/v1/messages') return 'anthropic';
  if (path === '/openai/v1/chat/completions') return 'openai';
  if (path === '/openrouter/api/v1/chat/completions') return 'openrouter';
  return null;
}

// The system prompt of a recorded request, whichever service it went to.
export function systemPromptOf(request) {
  const body = request.json;
  if (!body) return undefined;
  if (request.service === 'anthropic') return body.system;
  return body.messages?.find((m) => m.role === 'system')?.content;
}

export function userMessageOf(request) {
  return request.json?.messages?.find((m) => m.role === 'user')?.content;
}

export const TITLE_PROMPT_START = 'Generate a concise title';

// A successful answer in the service's own shape.
export function answerWith(service, text) {
  if (service === 'anthropic') return { status: 200, json: { content: [{ type: 'text', text }] } };
  return { status: 200, json: { choices: [{ message: { role: 'assistant', content: text } }] } };
}

export async function startMockServices() {
  const dir = await mkdtemp(join(tmpdir(), 'jottique-ai-mock-'));
  const { caFile, key, cert } = await makeCertificates(dir);
  const requests = [];
  let respond = (request) => answerWith(request.service, 'mock answer');
  let open = 0;
  let mostOpen = 0;
  let waiters = [];

  const countOpen = (change) => {
    open += change;
    mostOpen = Math.max(mostOpen, open);
    waiters = waiters.filter((waiter) => !waiter());
  };

  const server = createServer({ key, cert }, (req, res) => {
    const chunks = [];
    req.on('data', (chunk) => chunks.push(chunk));
    req.on('end', async () => {
      const raw = Buffer.concat(chunks).toString('utf8');
      let json = null;
      try {
        json = JSON.parse(raw);
      } catch {
        // recorded as it came
      }
      const request = {
        method: req.method, path: req.url, service: serviceOf(req.url), headers: req.headers, raw, json,
        answered: false, abandoned: false,
      };
      requests.push(request);
      countOpen(1);
      res.on('close', () => {
        request.answered = res.writableFinished;
        request.abandoned = !res.writableFinished;
        countOpen(-1);
      });
      let answer;
      try {
        answer = request.service ? await respond(request) : { status: 404, json: { error: 'unknown path' } };
      } catch (error) {
        answer = { status: 500, json: { error: String(error) } };
      }
      if (res.destroyed) return;  // the program went away meanwhile
      const body = JSON.stringify(answer.json);
      res.writeHead(answer.status, { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(body) });
      res.end(body);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const base = `https://127.0.0.1:${server.address().port}`;

  return {
    base,
    caFile,
    requests,
    // answer(request) -> {status, json}, or a promise of it
    setResponder(fn) {
      respond = fn;
    },
    // Requests received and not yet answered or abandoned, now and at most.
    get open() { return open; },
    get mostOpen() { return mostOpen; },
    resetCounts() {
      mostOpen = open;
    },
    // Resolves once `count` requests are open at once, or after `ms` (false then).
    whenOpen(count, ms) {
      return new Promise((resolve) => {
        if (open >= count) return resolve(true);
        const timer = setTimeout(() => {
          waiters = waiters.filter((waiter) => waiter !== check);
          resolve(false);
        }, ms);
        const check = () => {
          if (open < count) return false;
          clearTimeout(timer);
          resolve(true);
          return true;
        };
        waiters.push(check);
      });
    },
    async close() {
      server.closeAllConnections?.();
      await new Promise((resolve) => server.close(resolve));
      await rm(dir, { recursive: true, force: true });
    },
  };
}
