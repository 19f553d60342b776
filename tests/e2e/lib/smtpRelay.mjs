// A small SMTP server on loopback that stands for the next hop of mail leaving
// orvane-server. Each recipient's RCPT is answered by `answer(address, attempt)`
// (attempt counts from 1 per address; "250 OK" unless told otherwise); the
// messages it accepted are kept in `received` as {from, to, data}. With
// `dataDelayMs` it answers each message that much later.

import { createServer } from "node:net";

export async function startSmtpRelay({ answer = () => "250 2.1.5 OK", dataDelayMs = 0 } = {}) {
  const received = [];
  const attempts = new Map();
  const sockets = new Set();
  const server = createServer((sock) => {
    sockets.add(sock);
    sock.on("close", () => sockets.delete(sock));
    sock.on("error", () => {});
    let buf = "";
    let inData = false;
    let env = { from: "", to: [] };
    const reply = (line) => sock.write(line + "\r\n");
    reply("220 relay.test ESMTP");
    sock.on("data", (chunk) => {
      buf += chunk.toString("latin1");
      for (;;) {
        if (inData) {
          const end = buf.indexOf("\r\n.\r\n");
          const atStart = buf.startsWith(".\r\n");
          if (end < 0 && !atStart) return;
          const body = atStart ? "" : buf.slice(0, end + 2);
          buf = buf.slice(atStart ? 3 : end + 5);
          inData = false;
          const data = Buffer.from(body.replace(/^\.\./gm, "."), "latin1").toString("utf8");
          received.push({ from: env.from, to: env.to, data });
          env = { from: "", to: [] };
          if (dataDelayMs) {
            // A slower peer: the reply comes later, and nothing else is read meanwhile.
            sock.pause();
            setTimeout(() => {
              reply("250 2.0.0 Ok: queued");
              sock.resume();
              sock.emit("data", Buffer.alloc(0));
            }, dataDelayMs);
            return;
          }
          reply("250 2.0.0 Ok: queued");
          continue;
        }
        const eol = buf.indexOf("\r\n");
        if (eol < 0) return;
        const line = buf.slice(0, eol);
        buf = buf.slice(eol + 2);
        const verb = line.slice(0, 4).toUpperCase();
        if (verb === "EHLO" || verb === "HELO") reply("250-relay.test\r\n250 8BITMIME");
        else if (verb === "MAIL") {
          env = { from: line.replace(/^MAIL FROM:\s*<?|>.*$/gi, ""), to: [] };
          reply("250 2.1.0 OK");
        } else if (verb === "RCPT") {
          const addr = line.replace(/^RCPT TO:\s*<?|>.*$/gi, "").toLowerCase();
          const n = (attempts.get(addr) ?? 0) + 1;
          attempts.set(addr, n);
          const a = answer(addr, n);
          if (a.startsWith("2")) env.to.push(addr);
          reply(a);
        } else if (verb === "DATA") {
          if (!env.to.length) reply("554 5.5.1 No valid recipients");
          else {
            inData = true;
            reply("354 End data with <CR><LF>.<CR><LF>");
          }
        } else if (verb === "RSET") {
          env = { from: "", to: [] };
          reply("250 2.0.0 OK");
        } else if (verb === "QUIT") {
          reply("221 2.0.0 Bye");
          sock.end();
        } else reply("502 5.5.2 Command not recognised");
      }
    });
  });
  await new Promise((res) => server.listen(0, "127.0.0.1", res));
  return {
    host: "127.0.0.1",
    port: server.address().port,
    received,
    attempts,
    async stop() {
      for (const s of sockets) s.destroy();
      await new Promise((res) => server.close(res));
    },
  };
}
