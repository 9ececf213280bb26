/*
 * Supplies the JavaScript that gives a page its half of the bridge, and the random key that goes
 * into it. JSON calls go through the script message handler; raw bodies, raw answers and pulls go
 * by fetch over the ipc scheme, and all of them carry the key. In the other direction, deliver
 * splits a batch of messages and hands each to its channel function or event listeners.
 * page_script fills three marks in the text, so each view can get its own copy.
 */
#include "framework/bridge/page_script.hpp"

#include <sys/random.h>

#include <string_view>

namespace halvoren::framework::bridge {

namespace {
// Each mark must stand exactly once in the script, since page_script replaces only the first
// match; the key's mark sits inside quotes, the other two become bare number literals.
constexpr const char* key_mark = "@KEY@";
constexpr const char* body_limit_mark = "@BODY_LIMIT@";
constexpr const char* body_part_mark = "@BODY_PART@";

// Does nothing if already run or without the handler. A batch message is kind (1 byte), channel id
// and name length (4 each, little-endian), name, data length (4), data: event "tick" with payload
// {} takes 9 + 4 + 4 + 2 = 19 bytes. Kinds match OutboundKind. Raw bodies share BODY_LIMIT: with a
// limit of 100 and 60 in flight, 50 more wait while 40 go; each finish wakes all waiters to test
// again. Parts go one after another: 10 bytes with BODY_PART 4 go as 4, 4 and 2. A wake during a
// pull makes one more pull follow.
constexpr const char* script = R"JS((() => {
  if (window.__HALVOREN_INTERNALS__) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.halvoren;
  if (!handler) return;
  const KEY = '@KEY@';
  const BODY_LIMIT = @BODY_LIMIT@;
  const BODY_PART = @BODY_PART@;
  const post = handler.postMessage.bind(handler);
  const stringify = JSON.stringify;
  const IPC = 'ipc://localhost/';
  const channels = new Map();
  const listeners = new Map();
  let nextChannel = 1, nextListener = 1, pulling = false, again = false;
  const utf8 = new TextDecoder();
  const text = (e) => (typeof e === 'string' ? e : String((e && e.message) || e));

  async function readAnswer(res) {
    if (!res.ok) throw await res.text();
    const type = res.headers.get('content-type') || '';
    if (type.startsWith('application/json')) return res.json();
    return new Uint8Array(await res.arrayBuffer());
  }

  // The native side holds a raw body until its answer; the bodies in flight together stay within one
  // body's limit (a body that fits alone always goes), so several large ones wait their turn.
  let bodyBytes = 0;
  const bodyTurns = [];
  async function withinBodyBudget(size, fn) {
    while (bodyBytes > 0 && bodyBytes + size > BODY_LIMIT) await new Promise((r) => bodyTurns.push(r));
    bodyBytes += size;
    try { return await fn(); } finally { bodyBytes -= size; bodyTurns.splice(0).forEach((r) => r()); }
  }

  // Each request's body is copied several times by the engine on its way: a large body goes in parts
  // that the native side puts together, so no process holds those copies of all of it.
  async function sendInParts(bytes) {
    const id = await readAnswer(await fetch(IPC + 'body?key=' + KEY + '&size=' + bytes.byteLength, { method: 'POST' }));
    const part = IPC + 'body/' + id + '?key=' + KEY;
    try {
      for (let at = 0; at < bytes.byteLength; at += BODY_PART)
        await readAnswer(await fetch(part, { method: 'POST', body: bytes.subarray(at, at + BODY_PART) }));
    } catch (e) {
      fetch(part, { method: 'DELETE' }).catch(() => {});
      throw e;
    }
    return id;
  }

  async function send(cmd, payload, sideArgs) {
    if (payload instanceof ArrayBuffer || ArrayBuffer.isView(payload)) {
      if (payload.byteLength > BODY_LIMIT) throw 'call refused: the body is above the limit of ' + BODY_LIMIT + ' bytes';
      let url = IPC + 'call?key=' + KEY + '&cmd=' + encodeURIComponent(cmd);
      if (sideArgs !== undefined) url += '&args=' + encodeURIComponent(stringify(sideArgs));
      return withinBodyBudget(payload.byteLength, async () => {
        if (payload.byteLength <= BODY_PART) return readAnswer(await fetch(url, { method: 'POST', body: payload }));
        const id = await sendInParts(ArrayBuffer.isView(payload)
          ? new Uint8Array(payload.buffer, payload.byteOffset, payload.byteLength) : new Uint8Array(payload));
        return readAnswer(await fetch(url + '&body=' + id, { method: 'POST' }));
      });
    }
    const reply = JSON.parse(await post(stringify({ cmd, key: KEY, args: payload === undefined ? {} : payload })));
    if ('err' in reply) throw reply.err;
    if ('bytes' in reply) return readAnswer(await fetch(IPC + 'answer/' + reply.bytes + '?key=' + KEY));
    return reply.ok;
  }

  function invoke(cmd, payload, sideArgs) {
    return send(cmd, payload, sideArgs).catch((e) => { throw text(e); });
  }

  function call(fn, value) {
    try { fn(value); } catch (e) { console.error('[bridge] listener failed', e); }
  }

  // A batch of queued messages: pushed by the web-process side, or pulled over the ipc scheme.
  function deliver(bytes) {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    let at = 0;
    while (at + 9 <= bytes.byteLength) {
      const kind = view.getUint8(at), id = view.getUint32(at + 1, true), nameLength = view.getUint32(at + 5, true);
      at += 9;
      const name = nameLength ? utf8.decode(bytes.subarray(at, at + nameLength)) : '';
      at += nameLength;
      const length = view.getUint32(at, true);
      at += 4;
      const data = bytes.subarray(at, at + length);
      at += length;
      if (kind === 3) {
        const payload = JSON.parse(utf8.decode(data));
        for (const fn of [...(listeners.get(name) || new Map()).values()]) call(fn, { event: name, payload });
      } else {
        const fn = channels.get(id);
        if (fn) call(fn, kind === 1 ? JSON.parse(utf8.decode(data)) : data);
      }
    }
  }

  async function wake() {
    if (pulling) { again = true; return; }
    pulling = true;
    try {
      do {
        again = false;
        const res = await fetch(IPC + 'pull?key=' + KEY);
        deliver(new Uint8Array(await res.arrayBuffer()));
      } while (again);
    } catch (e) {
      console.error('[bridge] pull failed', e);
    } finally {
      pulling = false;
    }
  }

  Object.defineProperty(window, '__HALVOREN_INTERNALS__', { value: Object.freeze({
    invoke,
    wake,
    deliver,
    registerChannel(fn) { const id = nextChannel++; channels.set(id, fn); return id; },
    unregisterChannel(id) { channels.delete(id); },
    addListener(name, fn) {
      const id = nextListener++;
      if (!listeners.has(name)) listeners.set(name, new Map());
      listeners.get(name).set(id, fn);
      return id;
    },
    removeListener(name, id) { const m = listeners.get(name); if (m) m.delete(id); },
  }) });
})();)JS";
}  // namespace

// body_part must be above zero, or the script's loop over parts would never advance; key must hold
// no quote or backslash, as it lands in a JavaScript string.
std::string page_script(const std::string& key, std::size_t body_limit, std::size_t body_part) {
    std::string out = script;
    // The length is the mark's, not the value's: the text grows or shrinks to fit.
    out.replace(out.find(key_mark), std::string_view(key_mark).size(), key);
    out.replace(out.find(body_limit_mark), std::string_view(body_limit_mark).size(), std::to_string(body_limit));
    out.replace(out.find(body_part_mark), std::string_view(body_part_mark).size(), std::to_string(body_part));
    return out;
}

// Sixteen random bytes become 32 hex digits, which need no escaping in the script's string or in a
// URL query.
std::string new_bridge_key() {
    unsigned char bytes[16];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        // Asks only for the bytes still missing, after those already filled.
        ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n > 0) got += static_cast<std::size_t>(n);
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    // High half first: 0x3f gives 3, then f.
    for (unsigned char b : bytes) out += digits[b >> 4], out += digits[b & 15];
    return out;
}

}  // namespace halvoren::framework::bridge
