/*
 * Holds two complete HTML pages as raw string literals, meant to be loaded into a web view that
 * offers the bridge as window.__HALVOREN_INTERNALS__. Their scripts make calls through it, turn
 * expected rejections into plain values so that a refusal does not end the run, and hand the
 * outcome back in a single test_report call. The verdict is left to whoever receives that report.
 * The host has to register the commands starting with test_ that the pages call, or the run ends
 * early or reports nothing.
 */
#pragma once
// Pages for the window test. The embedded page runs every scenario and reports one JSON object.
namespace halvoren::test {

// Scenarios run one after another, since later ones reuse earlier state: the transport key comes
// from the first recorded fetch, and the channel id serves again at the end. The parted body has
// 307,207 bytes in a pattern of period 251 and must come back reversed, so swapped parts show. A
// frame starts with its sender and a two-byte number, high byte first: [2, 0, 99] is the last of
// sender 2. Waiting for 4 × 100 frames ends after about two seconds. The report is sent even after
// a throw, then with results.error set.
inline constexpr const char* bridge_scenarios_page = R"HTML(<!doctype html><html><body><script>
const I = window.__HALVOREN_INTERNALS__;
const results = {};
const rejection = (p) => p.then(() => '<resolved>', (e) => e);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
async function run() {
  results.name = await I.invoke('plugin:app|name');
  results.unknown = await rejection(I.invoke('nope'));
  results.notGranted = await rejection(I.invoke('plugin:window|close'));
  results.missingKey = await rejection(I.invoke('call_set_mic', {}));
  results.rawRoundTrip = Array.from(await I.invoke('voice_to_m4a', new Uint8Array([1, 2, 3])));
  results.rawRefused = await rejection(I.invoke('voice_to_m4a', { recording: [1, 2, 3] }));
  results.bytesAnswer = Array.from(await I.invoke('test_bytes'));
  results.hugeBody = await rejection(I.invoke('voice_to_m4a', new Uint8Array(2 * 1024 * 1024)));
  // Above the part size: the body goes in parts and comes back whole.
  const urls = [];
  const realFetch = window.fetch;
  window.fetch = (url, options) => (urls.push(String(url)), realFetch(url, options));
  const big = new Uint8Array(300 * 1024 + 7).map((_, i) => i % 251);
  const back = await I.invoke('voice_to_m4a', big);
  window.fetch = realFetch;
  results.partedRoundTrip = back.length === big.length && back.every((v, i) => v === big[big.length - 1 - i]);
  results.partedRequests = urls.map((u) => new URL(u).pathname.replace(/[0-9]+/, 'ID'));
  // Parts that break the rules, sent with the transport's own key.
  const key = new URL(urls[0]).searchParams.get('key');
  const ipc = (path, body) => realFetch('ipc://localhost/' + path + (path.includes('?') ? '&' : '?') + 'key=' + key, { method: 'POST', body })
    .then(async (res) => res.status + ' ' + (await res.text()));
  const opened = (await ipc('body?size=4')).split(' ')[1];
  results.partedRefusals = [
    await ipc('body?size=' + (2 * 1024 * 1024)),
    await ipc('body/' + opened, new Uint8Array(5)),
    await ipc('body/' + opened, new Uint8Array(1)),
    await ipc('call?cmd=voice_to_m4a&body=' + opened),
  ];
  results.malformed = JSON.parse(await window.webkit.messageHandlers.halvoren.postMessage('{"cmd": '));
  results.notText = JSON.parse(await window.webkit.messageHandlers.halvoren.postMessage(42));

  const frames = [];
  const id = I.registerChannel((m) => frames.push(Array.from(m.subarray(0, 3))));
  await I.invoke('test_stream', { frames: { __channel__: id }, senders: 4, count: 100, size: 5000 });
  for (let i = 0; i < 200 && frames.length < 400; i++) await sleep(10);
  const next = [0, 0, 0, 0];
  results.framesInOrder = frames.every(([s, hi, lo]) => ((hi << 8) | lo) === next[s]++);
  if (!results.framesInOrder) results.frameOrder = frames.map(([s, hi, lo]) => s * 1000 + ((hi << 8) | lo)).join(',');
  results.framesReceived = frames.length;

  const heard = [];
  I.addListener('ping', (e) => heard.push(['a', e.payload]));
  I.addListener('ping', (e) => heard.push(['b', e.payload]));
  const off = I.addListener('ping', () => heard.push(['removed']));
  I.removeListener('ping', off);
  await I.invoke('plugin:event|emit', { event: 'ping', payload: { n: 1 } });
  for (let i = 0; i < 200 && heard.length < 2; i++) await sleep(10);
  results.heard = heard;

  await I.invoke('plugin:sql|load', { db: 'sqlite:window_test.db' });
  await I.invoke('plugin:sql|execute', { db: 'sqlite:window_test.db', query: 'CREATE TABLE t (v TEXT)', values: [] });
  const writes = [];
  for (let i = 0; i < 20; i++) writes.push(I.invoke('plugin:sql|execute', { db: 'sqlite:window_test.db', query: 'INSERT INTO t VALUES (?)', values: [String(i)] }));
  await Promise.all(writes);
  results.rows = (await I.invoke('plugin:sql|select', { db: 'sqlite:window_test.db', query: 'SELECT v FROM t', values: [] })).map((r) => r.v);

  results.window = {
    visible: await I.invoke('plugin:window|is_visible'),
    title: await I.invoke('plugin:window|title'),
    attention: await I.invoke('plugin:window|request_user_attention', { value: 1 }),
    badge: await rejection(I.invoke('plugin:window|set_badge_count', { count: 3 })),
    badgeBad: await rejection(I.invoke('plugin:window|set_badge_count', { count: -3 })),
    hide: await rejection(I.invoke('plugin:window|hide')),
  };

  const paths = await I.invoke('test_asset_paths');
  const load = (path) => fetch('asset://localhost/' + encodeURIComponent(path))
    .then(async (res) => (res.ok ? await res.text() : 'status ' + res.status), () => 'refused');
  results.assets = {};
  for (const [name, path] of Object.entries(paths)) results.assets[name] = await load(path);
  results.assetEncodedTraversal = await fetch(paths.cached.replace('a.txt', '%2E%2E%2F%2E%2E%2Fsecret.txt').replace(/^/, 'asset://localhost/'))
    .then((res) => (res.ok ? 'served' : 'status ' + res.status), () => 'refused');

  // Link clicks: the bridge's interception runs first; this later listener sees what it decided
  // and keeps the test page where it is.
  const prevented = [];
  window.addEventListener('click', (e) => { prevented.push(e.defaultPrevented); e.preventDefault(); });
  const link = (href, target) => {
    const a = document.createElement('a');
    a.href = href;
    if (target) a.target = target;
    a.textContent = href;
    document.body.appendChild(a);
    return a;
  };
  const click = (el, init = {}) => el.dispatchEvent(new MouseEvent('click', Object.assign({ bubbles: true, cancelable: true, button: 0 }, init)));
  click(link('https://example.com/blank', '_blank'));
  click(link('https://example.com/meta', '_blank'), { metaKey: true });
  click(link('https://example.com/ctrl'), { ctrlKey: true });
  click(link('https://example.com/plain'));
  click(link('https://example.com/middle', '_blank'), { button: 1 });
  const handled = link('https://example.com/handled', '_blank');
  handled.addEventListener('click', (e) => e.preventDefault());
  click(handled);
  const inner = document.createElement('span');
  link('http://example.com/inner', '_blank').appendChild(inner);
  click(inner);
  click(link('mailto:someone@example.com', '_blank'));
  click(link('tel:+15550100', '_blank'));
  click(link('file:///etc/passwd', '_blank'));
  results.linkPrevented = prevented;
  await sleep(300);

  results.keptChannel = await I.invoke('test_keep_channel', { frames: { __channel__: id } });
}
run().catch((e) => { results.error = String(e); }).finally(() => I.invoke('test_report', { results }));
</script></body></html>)HTML";

// Both calls start at once, and each turns its own rejection into a value, so Promise.all cannot
// fail and the report is sent in either case. A call that succeeds is recorded as '<resolved>'
// instead of its answer, which makes a wrongly granted command easy to tell from an error text.
// Promise.all keeps the order of its list, so the first entry is the plugin command and the second
// the plain one. The report travels over the same bridge, so test_report must be open to this page
// even where the other two are refused; otherwise nothing arrives.
inline constexpr const char* foreign_page = R"HTML(<!doctype html><html><body><script>
const I = window.__HALVOREN_INTERNALS__;
Promise.all([
  I.invoke('plugin:app|name').then(() => '<resolved>', (e) => e),
  I.invoke('notification_permission').then(() => '<resolved>', (e) => e),
]).then(([foreign, permission]) => I.invoke('test_report', { results: { foreign, permission } }));
</script></body></html>)HTML";

}  // namespace halvoren::test
