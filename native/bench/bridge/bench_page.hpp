#pragma once
namespace halvoren::bench {

// Drives the measurements from the page side; native code times them.
inline constexpr const char* bench_page = R"HTML(<!doctype html><html><body><script>
const I = window.__HALVOREN_INTERNALS__;
async function phase(name, args, expected, ack) {
  let got = 0;
  let finish;
  const done = new Promise((r) => (finish = r));
  const id = I.registerChannel((m) => {
    const view = new DataView(m.buffer, m.byteOffset, m.byteLength);
    if (ack) I.invoke('bench_ack', { seq: view.getUint32(0, true) });
    if (++got === expected) finish();
  });
  await I.invoke(name, Object.assign({ frames: { __channel__: id } }, args));
  await done;
  I.unregisterChannel(id);
  await I.invoke('bench_phase_done', { received: got });
}
(async () => {
  const size = 100 * 1024;
  await phase('bench_stream', { count: 1200, size, rate: 0 }, 1200, false);
  await phase('bench_stream', { count: 300, size, rate: 60 }, 300, true);
  await phase('bench_stream', { count: 1200, size, rate: 600 }, 1200, true);
  for (let i = 0; i < 3000; i++) await I.invoke('bench_echo', { n: i });
  await I.invoke('bench_finish');
})().catch((e) => I.invoke('bench_finish', { error: String(e) }));
</script></body></html>)HTML";

}  // namespace halvoren::bench
