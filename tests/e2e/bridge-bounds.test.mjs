// Hostile bridge requests against the real host's web shell: bodies that are
// not JSON, too large for their command, or nested too deep get a clear
// refusal and the host stays up; an event as large as a real send with its
// attachments still reaches its window whole.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import http from "node:http";
import { startHost } from "./lib/harness.mjs";

const MiB = 1024 * 1024;
const deep = (levels) => "[".repeat(levels) + "]".repeat(levels);

/** One POST with full control of its type and framing; answers status, body and the Connection header. */
function post(base, command, { body = "", type = "application/json", chunks = 0 } = {}) {
  return new Promise((resolve, reject) => {
    const headers = type ? { "Content-Type": type } : {};
    if (chunks) headers["Transfer-Encoding"] = "chunked";
    else headers["Content-Length"] = Buffer.byteLength(body);
    const req = http.request(new URL(`ipc/${command}`, base), { method: "POST", headers }, (res) => {
      let text = "";
      res.setEncoding("utf8");
      res.on("data", (d) => (text += d));
      res.on("end", () => {
        let json = null;
        try {
          json = JSON.parse(text);
        } catch {}
        resolve({ status: res.statusCode, body: json });
      });
    });
    req.on("error", reject);
    if (!chunks) return req.end(body);
    // A body without a length, in 1 MiB pieces: the host cannot know its size in advance.
    const piece = "a".repeat(MiB);
    let left = chunks;
    const go = () => {
      while (left > 0) {
        left -= 1;
        if (!req.write(piece)) return req.once("drain", go);
      }
      req.end();
    };
    req.write('{"x":"');
    go();
  });
}

describe("the bridge's bounds", () => {
  let host, base;
  before(async () => {
    host = await startHost();
    base = new URL(".", await host.waitWindow("main"));
  });
  after(async () => {
    await host?.stop();
  });

  test("bodies are JSON, nested at most 64 levels and no larger than their command takes", async () => {
    const depthError = "Geçersiz komut bağımsız değişkenleri: JSON en çok 64 düzey iç içe olabilir";
    const payload = (bytes) => JSON.stringify({ event: "msgwin", payload: "a".repeat(bytes) });
    const cases = [
      ["the page's own call", "has_busy_windows", { body: "{}" }, 200, false],
      ["a type with parameters", "has_busy_windows", { body: "{}", type: "application/json; charset=UTF-8" }, 200, false],
      ["plain text (a fetch without a type)", "has_busy_windows", { body: "{}", type: "text/plain;charset=UTF-8" }, 415, "İstek JSON olarak gönderilmeli"],
      ["a form's type", "has_busy_windows", { body: "on=1", type: "application/x-www-form-urlencoded" }, 415, "İstek JSON olarak gönderilmeli"],
      ["no type", "has_busy_windows", { body: "{}", type: null }, 415, "İstek JSON olarak gönderilmeli"],
      ["a million levels in an unused argument", "has_session", { body: `{"x":${deep(1000000)}}` }, 422, depthError],
      ["60 000 levels in api's body", "api", { body: `{"method":"POST","path":"/v1/x","body":${deep(60000)}}` }, 422, depthError],
      ["an event past its cap", "shell.event.emit", { body: payload(40 * MiB) }, 413, "İstek çok büyük"],
      ["a body past every command's need", "has_session", { body: `{"x":"${"a".repeat(54 * MiB)}"}` }, 413, "İstek çok büyük"],
      ["the same without a length", "has_session", { chunks: 60 }, 413, "İstek çok büyük"],
    ];
    for (const [what, command, request, status, expected] of cases) {
      const r = await post(base, command, request);
      assert.equal(r.status, status, what);
      if (status === 200) assert.deepEqual(r.body, expected, what);
      else assert.deepEqual(r.body, { error: expected }, what);
    }
    assert.equal(host.proc.exitCode, null);
    assert.equal(host.proc.signalCode, null);
    assert.equal((await host.call("main", "has_busy_windows")).status, 200);
  });

  test("an event as large as a send with 25 MiB of attachments reaches its window whole", async () => {
    const content = "QUJD".repeat(34952536 / 4);
    const stream = await fetch(new URL("events", base));
    const reader = stream.body.getReader();
    assert.equal((await host.call("main", "shell.event.listen", { event: "msgwin" })).status, 200);
    const message = { type: "send", from: "msg-1", m: { subject: "Ekler", attachments: [{ filename: "a.bin", content }] } };
    const sent = await host.call("main", "shell.event.emit_to", { label: "main", event: "msgwin", payload: message });
    assert.equal(sent.status, 200);
    // Keep-alive comments may come first; the event block ends at its blank line.
    const pieces = [];
    let tail = "";
    while (!(tail.endsWith("\n\n") && Buffer.concat(pieces).includes("event: msgwin"))) {
      const { value, done } = await reader.read();
      assert.ok(!done, "the stream ended early");
      pieces.push(Buffer.from(value));
      tail = (tail + Buffer.from(value).toString("latin1")).slice(-2);
    }
    await reader.cancel();
    const text = Buffer.concat(pieces).toString("utf8");
    const block = text.slice(text.indexOf("event: msgwin"));
    const data = block.slice(block.indexOf("data: ") + 6, block.indexOf("\n\n"));
    assert.deepEqual(JSON.parse(data), message);
  });
});
